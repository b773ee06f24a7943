#include "Common/TemporaryFolder.h"
#include "Model/QtPrinters.h"

#include "Extractors/PlainTextDocumentExtractor.h"
#include "Extractors/RFC822DocumentExtractor.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/mail/") + QLatin1String(name);
}

ExtractedDocument extract(const QString &path)
{
    return RFC822DocumentExtractor().extract(path, CancellationToken());
}

// The one-line index text of a message given as bytes (LF line ends are fine).
QString indexText(const QByteArray &message)
{
    const TemporaryFolder folder;
    return extract(folder.write(QStringLiteral("message.eml"), message)).text;
}

std::optional<QString> extractionFailure(const QByteArray &message, const QString &name = QStringLiteral("m.eml"))
{
    const TemporaryFolder folder;
    try {
        extract(folder.write(name, message));
    } catch (const ExtractionError &error) {
        return error.message();
    }
    return std::nullopt;
}

// A message whose only text part lies `levels` multipart bodies deep.
QByteArray nestedMessage(int levels)
{
    QByteArray message = "Content-Type: text/plain\n\ninnermost words";
    for (int level = levels; level >= 1; --level) {
        const QByteArray boundary = "level" + QByteArray::number(level) + "=";
        message = "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n--" + boundary + "\n" + message + "\n--"
            + boundary + "--\n";
    }
    return message;
}

struct FixtureCase {
    const char *name;
    QString text;
};

void PrintTo(const FixtureCase &example, std::ostream *out)
{
    *out << example.name;
}

class RFC822Fixture : public testing::TestWithParam<FixtureCase> {};

} // namespace

TEST_P(RFC822Fixture, IndexesHeaderFieldsAndTextParts)
{
    const ExtractedDocument document = extract(fixture(GetParam().name));
    EXPECT_EQ(document.text, GetParam().text);
    EXPECT_EQ(document.parserVersion, QStringLiteral("rfc822-v1"));
    EXPECT_TRUE(document.diagnostics.isEmpty());
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
}

INSTANTIATE_TEST_SUITE_P(Mail, RFC822Fixture,
    testing::Values(
        // The folded subject is one field; Return-Path and Message-ID are not indexed.
        FixtureCase {"plain.eml",
            QStringLiteral("Subject: Lunch on Friday and the quarterly review From: Ann Example <ann@example.com> "
                           "To: Bob Example <bob@example.com> Cc: Carol <carol@example.com> "
                           "Date: Tue, 2 Jan 2024 10:15:00 +0100 Hi Bob, shall we meet at noon? Ann")},
        // Both alternatives are read, so the words appear twice; the HTML one without tags or style.
        FixtureCase {"alternative.eml",
            QStringLiteral("Subject: Quarterly figures \u2013 draft From: Andr\u00E9 Martin <andre@example.com> "
                           "To: team@example.com Date: Wed, 3 Jan 2024 09:00:00 +0000 "
                           "Caf\u00E9 opens at 8 am & closes at 6. See you there! "
                           "Caf\u00E9 opens at 8 am & closes at 6. See you there!")},
        // Attachments (any letter case), an attached message, an image and the epilogue add nothing; a
        // part without header fields keeps both its paragraphs.
        FixtureCase {"mixed-nested.eml",
            QStringLiteral("Subject: Minutes and attachments From: Dana <dana@example.com> To: Eve <eve@example.com> "
                           "Minutes of the planning meeting. Minutes of the planning meeting. "
                           "Headerless first paragraph. Headerless second paragraph.")},
        // A raw 8-bit byte stays the byte it was; only "=" with two hexadecimal digits is an escape.
        FixtureCase {"latin1-quoted-printable.eml",
            QStringLiteral("Subject: Latin-1 quoted-printable From: fr@example.com raw caf\u00E9 escaped caf\u00E9 "
                           "and d\u00E9j\u00E0 vu, equals =, =4 kept, =+9 kept, joined")},
        FixtureCase {"koi8r.eml",
            QStringLiteral("Subject: \u041F\u0440\u0438\u0432\u0435\u0442 From: ivan@example.ru "
                           "To: \u5C71\u7530\u592A\u90CE <taro@example.jp> "
                           "\u041F\u0440\u0438\u0432\u0435\u0442 \u0438\u0437 "
                           "\u041C\u043E\u0441\u043A\u0432\u044B")},
        // The delimiter lines the body actually uses stand in for the declared boundary.
        FixtureCase {"broken-boundary.eml",
            QStringLiteral("Subject: Broken boundary From: broken@example.com First part survives. "
                           "Second part survives.")},
        FixtureCase {"no-boundary.eml",
            QStringLiteral("Subject: No boundary at all From: noboundary@example.com Guessed part text.")},
        // A label that is unknown, wrong or shaped like a path gives way to the best guess.
        FixtureCase {"bad-charsets.eml",
            QStringLiteral("Subject: Lying charsets From: charsets@example.com Unknown label, UTF-8 bytes: "
                           "na\u00EFve Wrong label, Windows-1252 bytes: \u201Cquoted\u201D caf\u00E9 "
                           "Path label: stra\u00DFe")},
        // The length line counts bytes, CR LF pairs as two: Mail's property list stays out.
        FixtureCase {
            "message.emlx", QStringLiteral("Subject: Stored by Mail From: mail@example.com The message body.")}),
    [](const testing::TestParamInfo<FixtureCase> &info) {
        std::string name = info.param.name;
        for (char &character : name) {
            if (!std::isalnum(static_cast<unsigned char>(character)))
                character = '_';
        }
        return name;
    });

TEST(RFC822DocumentExtractor, ReadsUpToEightMegabytesAndRefusesMore)
{
    const TemporaryFolder folder;
    const QByteArray header = "Subject: big\n\n";
    QByteArray exact = header + QByteArray(RFC822DocumentExtractor::maximumFileSize - header.size(), 'a');
    exact.replace(header.size() + 100, 1, " ");
    const ExtractedDocument read = extract(folder.write(QStringLiteral("exact.eml"), exact));
    EXPECT_TRUE(read.text.startsWith(QStringLiteral("Subject: big aaa")));
    EXPECT_EQ(read.diagnostics, QStringList {QStringLiteral("Truncated: extracted text exceeded 4 MB cap")});

    EXPECT_EQ(extractionFailure(exact + "a"), QStringLiteral("Email exceeds the 8 MB extraction limit"));
}

TEST(RFC822DocumentExtractor, HeaderBlocksAndTheirAbsence)
{
    EXPECT_EQ(indexText("Subject: Hi\nFrom: Ann\n\nHello"), QStringLiteral("Subject: Hi From: Ann Hello"));
    // Without an empty line there is no header block: everything is text, field names included.
    EXPECT_EQ(indexText("Subject: Hi\nFrom: Ann"), QStringLiteral("Subject: Hi From: Ann"));
    // The last of a repeated field wins; an empty one still gives its line; names fold case.
    EXPECT_EQ(indexText("SUBJECT: first\nsubject: second\nTo:\n\nbody"), QStringLiteral("Subject: second To: body"));
    // A continuation line joins its field with one space, whatever the white space.
    EXPECT_EQ(indexText("Subject: one\n\t \ttwo\n\nx"), QStringLiteral("Subject: one two x"));
    // A content type that names no type is plain text, as RFC 2045 recommends.
    EXPECT_EQ(indexText("Subject: s\nContent-Type: garbage\n\nstill read"), QStringLiteral("Subject: s still read"));
    EXPECT_EQ(indexText(""), QString());
}

TEST(RFC822DocumentExtractor, BinaryContentFailsAsUnderAPlainTextName)
{
    QByteArray noise(4096, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    const QString binary = QStringLiteral("Unsupported text encoding or binary content");
    const struct {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"noise.eml", noise},
        {"noise.emlx", noise},
        {"counted-noise.emlx", "4096\n" + noise},
        {"nul-in-a-field.eml", QByteArray("Subject: s\nFrom: a") + '\0' + "b\n\nbody"},
        {"nul-without-a-blank-line.eml", QByteArray("just text") + '\0' + "and more"},
    };
    for (const auto &example : cases)
        EXPECT_EQ(extractionFailure(example.file, QString::fromLatin1(example.name)), binary) << example.name;
    const TemporaryFolder folder;
    EXPECT_THROW(PlainTextDocumentExtractor().extract(folder.write(QStringLiteral("noise.txt"), noise), CancellationToken()),
                 ExtractionError);
}

TEST(RFC822DocumentExtractor, ReadsOnlyTextAndMultipartTypes)
{
    const auto withPart = [](const QByteArray &partHeader, const QByteArray &partBody) {
        return indexText("Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n" + partHeader + "\n\n"
                         + partBody + "\n--b--\n");
    };
    EXPECT_EQ(withPart("Subject: p\nContent-Type: image/png", "notread"), QStringLiteral("Subject: s"));
    EXPECT_EQ(withPart("Subject: p\nContent-Type: message/rfc822", "Subject: inner\n\nnotread"),
              QStringLiteral("Subject: s"));
    // An attached part adds not even its header fields.
    EXPECT_EQ(withPart("Subject: p\nContent-Disposition: Attachment; filename=a.txt", "notread"),
              QStringLiteral("Subject: s"));
    EXPECT_EQ(withPart("Subject: p\nContent-Disposition: inline", "read"),
              QStringLiteral("Subject: s Subject: p read"));
    EXPECT_EQ(indexText("Subject: s\nContent-Disposition: inline\n\nread"), QStringLiteral("Subject: s read"));
}

namespace {

struct UnreadBodyCase {
    const char *name;
    QByteArray contentFields;
    QByteArray body;
};

void PrintTo(const UnreadBodyCase &example, std::ostream *out)
{
    *out << example.name;
}

class RFC822UnreadBody : public testing::TestWithParam<UnreadBodyCase> {};

} // namespace

TEST_P(RFC822UnreadBody, LeavesTheMessageItsHeaderLines)
{
    const QByteArray message = "Return-Path: <ann@example.com>\r\nSubject: Signed contract\r\n"
                               "From: Ann Example <ann@example.com>\r\nTo: Bob <bob@example.com>\r\n"
                               "Cc: Carol <carol@example.com>\r\nDate: Tue, 2 Jan 2024 10:15:00 +0100\r\n"
                               "MIME-Version: 1.0\r\n"
        + GetParam().contentFields + "\r\n" + GetParam().body;
    EXPECT_EQ(indexText(message),
              QStringLiteral("Subject: Signed contract From: Ann Example <ann@example.com> To: Bob <bob@example.com> "
                             "Cc: Carol <carol@example.com> Date: Tue, 2 Jan 2024 10:15:00 +0100"));
}

// Each body holds words that would show if it were read: base64 of "%PDF-1.4 contractwords",
// of a PNG signature followed by "pixelwords", and plain text.
INSTANTIATE_TEST_SUITE_P(Mail, RFC822UnreadBody,
    testing::Values(
        UnreadBodyCase {"pdfAttachment",
            "Content-Type: application/pdf; name=contract.pdf\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=contract.pdf\r\n",
            "JVBERi0xLjQgY29udHJhY3R3b3Jkcw==\r\n"},
        UnreadBodyCase {"textAttachment",
            "Content-Type: text/plain\r\nContent-Disposition: ATTACHMENT; filename=notes.txt\r\n",
            "attachedwords\r\n"},
        UnreadBodyCase {"image",
            "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n", "iVBORw0KGgpwaXhlbHdvcmRz\r\n"},
        // The forwarded message's own header fields and text are not read either.
        UnreadBodyCase {"forwardedMessage", "Content-Type: message/rfc822\r\n",
            "Subject: innersubject\r\nFrom: inner@example.com\r\n\r\ninnerwords\r\n"},
        UnreadBodyCase {"multipartWithOnlyAnAttachment",
            "Content-Type: multipart/mixed; boundary=\"sep\"\r\n",
            "--sep\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=contract.pdf\r\n\r\n"
            "JVBERi0xLjQgY29udHJhY3R3b3Jkcw==\r\n--sep--\r\n"}),
    [](const testing::TestParamInfo<UnreadBodyCase> &info) { return std::string(info.param.name); });

TEST(RFC822DocumentExtractor, ReadsElevenLevelsOfNestingAndRefusesTwelve)
{
    EXPECT_EQ(indexText(nestedMessage(11)), QStringLiteral("innermost words"));
    EXPECT_EQ(extractionFailure(nestedMessage(12)), QStringLiteral("Email nesting limit exceeded"));
}

TEST(RFC822DocumentExtractor, ReadsTwoHundredPartsOfOneBody)
{
    QByteArray message = "Content-Type: multipart/mixed; boundary=\"sep\"\n\npreamble\n";
    for (int part = 1; part <= 201; ++part)
        message += "--sep\nContent-Type: text/plain\n\nword" + QByteArray::number(part) + "\n";
    message += "--sep--\n";
    const QString text = indexText(message);
    EXPECT_TRUE(text.startsWith(QStringLiteral("word1 word2 ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" word200")));
    EXPECT_FALSE(text.contains(QStringLiteral("preamble")));
}

TEST(RFC822DocumentExtractor, BoundaryParameters)
{
    const QByteArray parts = "\n\n--x y\nContent-Type: text/plain\n\nfirst\n--x y\n\nsecond\n--x y--\n";
    EXPECT_EQ(indexText("Content-Type: multipart/mixed; boundary=\"x y\"" + parts), QStringLiteral("first second"));
    EXPECT_EQ(indexText("Content-Type: multipart/mixed;\n boundary = \"x y\" ; charset=a" + parts),
              QStringLiteral("first second"));
    // An empty boundary is none: the body's own delimiter lines tell it.
    EXPECT_EQ(indexText("Content-Type: multipart/mixed; boundary=\"\"" + parts), QStringLiteral("first second"));
    // A guessed boundary may be a line of the text itself, so nothing before it is lost.
    EXPECT_EQ(indexText("Subject: s\nContent-Type: multipart/mixed; boundary=unused\n\nIntro words\n"
                        "-----Original Message-----\nold text\n"),
              QStringLiteral("Subject: s Intro words old text"));
    // No delimiter line at all: the body is read as it stands.
    EXPECT_EQ(
        indexText("Subject: s\nContent-Type: multipart/mixed\n\njust text"), QStringLiteral("Subject: s just text"));
}

TEST(RFC822DocumentExtractor, TransferEncodings)
{
    const QByteArray qp = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: Quoted-Printable\n\n";
    EXPECT_EQ(indexText(qp + "caf=C3=A9 =3D"), QStringLiteral("café ="));
    EXPECT_EQ(indexText(qp + "soft=\nbreak and soft=\r\nbreak"), QStringLiteral("softbreak and softbreak"));
    // The final line break before the next delimiter belongs to it, so an "=" ending a part stays.
    EXPECT_EQ(indexText("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: "
                        "quoted-printable\n\nends with=\n--b--\n"),
              QStringLiteral("ends with="));

    const QByteArray base64 = "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n";
    EXPECT_EQ(indexText(base64 + "SGVs\nbG8g\r\nd29y*bGQ=\n"), QStringLiteral("Hello world"));
    EXPECT_EQ(extractionFailure(base64 + "SGV=sbG8=\n"), QStringLiteral("Invalid email base64 content"));
    // One bad part fails the whole message.
    EXPECT_EQ(extractionFailure("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nfine\n--b\n"
                                "Content-Transfer-Encoding: base64\n\n=AAA\n--b--\n"),
              QStringLiteral("Invalid email base64 content"));
}

TEST(RFC822DocumentExtractor, CharacterSetsOfBodies)
{
    // A label that fits is followed even where a guess would differ.
    EXPECT_EQ(indexText("Content-Type: text/plain; charset=iso-8859-15\n\n\xA4 5"), QStringLiteral("€ 5"));
    EXPECT_EQ(indexText("Content-Type: text/plain; charset=windows-1251\n\n\xCF\xF0\xE8\xE2\xE5\xF2"),
              QStringLiteral("Привет"));
    // ASCII labels over UTF-8 bytes, as many mailers send them, are guessed right.
    EXPECT_EQ(indexText("Content-Type: text/plain; charset=us-ascii\n\nna\xC3\xAFve"), QStringLiteral("naïve"));
    // UTF-16 with a mark but no label; a UTF-8 mark under a UTF-8 label is dropped.
    EXPECT_EQ(indexText(QByteArray("Content-Type: text/plain\n\n\xFF\xFEH\x00i\x00", 32)), QStringLiteral("Hi"));
    EXPECT_EQ(indexText("Content-Type: text/plain; charset=utf-8\n\n\xEF\xBB\xBFword"), QStringLiteral("word"));
    // NUL bytes become spaces, the rest still guessed.
    EXPECT_EQ(indexText(QByteArray("Content-Type: text/plain\n\ncaf\xE9\x00" "end", 34)), QStringLiteral("café end"));
}

namespace {

struct HeaderCase {
    const char *name;
    QByteArray subject;
    QString text;
};

void PrintTo(const HeaderCase &example, std::ostream *out)
{
    *out << example.name;
}

class RFC822Subject : public testing::TestWithParam<HeaderCase> {};

} // namespace

TEST_P(RFC822Subject, IsDecodedAsAPersonReadsIt)
{
    EXPECT_EQ(indexText("Subject: " + GetParam().subject + "\n\n"), QStringLiteral("Subject: ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    EncodedWords, RFC822Subject,
    testing::Values(
        HeaderCase {"qEncoding", "=?utf-8?q?caf=C3=A9_cr=C3=A8me?=", QStringLiteral("café crème")},
        HeaderCase {"bEncodingUpperCase", "=?UTF-8?B?Y2Fmw6k=?=", QStringLiteral("café")},
        // White space between two encoded words goes; text around them stays.
        HeaderCase {"adjacentWords", "Re: =?utf-8?q?caf=C3=A9?= \t =?utf-8?q?_cr=C3=A8me?= ok",
                    QStringLiteral("Re: café crème ok")},
        // A character split between two words in the same set is joined before decoding.
        HeaderCase {"splitCharacter", "=?utf-8?q?caf=C3?= =?utf-8?q?=A9?=", QStringLiteral("café")},
        HeaderCase {"twoCharsets", "=?iso-8859-1?q?caf=E9?= =?utf-8?b?IOKCrA==?=", QStringLiteral("café €")},
        HeaderCase {"wordInsideText", "x=?utf-8?q?y?=z", QStringLiteral("xyz")},
        HeaderCase {"languageSuffix", "=?utf-8*en?q?hello?=", QStringLiteral("hello")},
        HeaderCase {"emptyWord", "a =?utf-8?q?" "?= b", QStringLiteral("a b")},
        HeaderCase {"unknownCharsetGuessed", "=?x-unknown?q?caf=C3=A9?=", QStringLiteral("café")},
        HeaderCase {"wrongCharsetGuessed", "=?utf-8?q?caf=E9?=", QStringLiteral("café")},
        HeaderCase {"unknownEncodingStays", "=?utf-8?x?abc?=", QStringLiteral("=?utf-8?x?abc?=")},
        HeaderCase {"unterminatedStays", "=?utf-8?q?abc", QStringLiteral("=?utf-8?q?abc")},
        HeaderCase {"spaceInsideStays", "=?utf-8?q?a b?=", QStringLiteral("=?utf-8?q?a b?=")},
        HeaderCase {"badBase64Stays", "=?utf-8?b?Y2F=mw?=", QStringLiteral("=?utf-8?b?Y2F=mw?=")},
        HeaderCase {"rawUtf8", "Caf\xC3\xA9", QStringLiteral("Café")},
        HeaderCase {"rawLatin1", "Caf\xE9", QStringLiteral("Café")}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

TEST(RFC822DocumentExtractor, EmlxLengthLine)
{
    const QByteArray message = "Subject: s\r\n\r\nbody text\r\ntrailer";
    const struct {
        QByteArray file;
        QString text;
    } cases[] = {
        {"12\nSubject: s\n\nbody text ignored", QStringLiteral("Subject: s")},
        {"23\r\n" + message, QStringLiteral("Subject: s body text")},
        {" +23 \n" + message, QStringLiteral("Subject: s body text")},
        {"-5\n" + message, QString()},
        {"999\n" + message, QStringLiteral("Subject: s body text trailer")},
        // A line that is no number (overflow included) makes the whole file the message, so that
        // line is taken for its header block.
        {"not a number\nSubject: s\n\nbody", QStringLiteral("Subject: s body")},
        {"99999999999999999999\nSubject: s\n\nbody", QStringLiteral("Subject: s body")},
        {"+-3\nSubject: s\n\nbody", QStringLiteral("Subject: s body")},
        {"\nSubject: s\n\nbody", QStringLiteral("Subject: s body")},
    };
    const TemporaryFolder folder;
    for (const auto &example : cases) {
        EXPECT_EQ(extract(folder.write(QStringLiteral("m.EMLX"), example.file)).text, example.text)
            << example.file.toStdString();
    }
    // The length line means nothing in an .eml file.
    EXPECT_EQ(extract(folder.write(QStringLiteral("m.eml"), "4\nSubject: s\n\nbody")).text,
              QStringLiteral("Subject: s body"));
}

TEST(RFC822DocumentExtractor, ACancelledExtractionReadsNothing)
{
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(RFC822DocumentExtractor().extract(fixture("plain.eml"), source.token()), CancellationError);
    EXPECT_THROW(RFC822DocumentExtractor::messageText("Subject: s\n\nx", 0, source.token()), CancellationError);
}
