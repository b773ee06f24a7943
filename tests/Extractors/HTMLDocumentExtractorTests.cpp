/*
 * Tests HTML text extraction at two levels. HTMLTextReader::read turns raw page bytes into
 * collapsed, capped text. HTMLDocumentExtractor applies it to files on disk and adds the byte
 * limit, the refusal of binary content, empty-page handling and cancellation. Helpers build
 * fixture paths, run the extractor with a default or given token, reduce a page to its text,
 * encode UTF-16 pages and capture an ExtractionError message. Each table case carries a label
 * saying what it checks, so a failure names its case.
 */
#include "Extractors/HTMLDocumentExtractor.h"
#include "Extractors/HTMLTextReader.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include "Common/TemporaryFolder.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Every refusal in RefusesBinaryContent must carry exactly this message.
const QString binaryContent = QStringLiteral("Unsupported text encoding or binary content");

QString fixture(const char *name)
{
    // MAROVI_FIXTURES_DIR is a string macro, so it is joined with "/html/" at compile time.
    return QStringLiteral(MAROVI_FIXTURES_DIR "/html/") + QLatin1String(name);
}

ExtractedDocument extract(const QString &path, const CancellationToken &token = CancellationToken())
{
    // A fresh extractor is made for each call; only the cancellation test passes a token of its
    // own.
    return HTMLDocumentExtractor().extract(path, token);
}

QString textOf(QByteArrayView page, bool truncated = false)
{
    // Only .text is kept, so callers of this helper ignore any diagnostics the reader produced.
    return HTMLTextReader::read(page, truncated).takeCapped({}).text;
}

QByteArray utf16(QStringConverter::Encoding encoding, const QString &text)
{
    // Encoding uses the default flags, which write no byte-order mark; the cases that need one
    // prepend it themselves.
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// The message of the ExtractionError that extracting path raised, or nothing when it did not.
std::optional<QString> extractionFailure(const QString &path)
{
    // Only ExtractionError is caught; a success returns nullopt, which fails any comparison with
    // an expected message.
    try {
        extract(path);
    } catch (const ExtractionError &error) {
        return error.message();
    }
    return std::nullopt;
}

}

TEST(HTMLDocumentExtractorTest, ReadsAPageWrittenByLibreOfficeAsOneLine)
{
    const ExtractedDocument document = extract(fixture("report.html"));
    // The style sheet is left out; the footnote's anchor and number join their neighbours
    // as the page shows them.
    EXPECT_EQ(document.text, QString::fromUtf8("page-header Quarterly report Revenue grew strongly in Zürich: "
                                               "café crème – 5 €. Привет мир, Καλημέρα, 東京 and 😀.1 cell-one "
                                               "cell-two cell-three cell-four See link-text and the picture end. "
                                               "1a-footnote"));
    // The parser version is recorded with the document, so this exact string is checked.
    EXPECT_EQ(document.parserVersion, "textutil-html-v1");
    EXPECT_TRUE(document.diagnostics.isEmpty());
    // The HTML path asks for no OCR, saves no checkpoint and builds no page map.
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
    // Only the lower-case "html" and "htm" are expected.
    EXPECT_EQ(HTMLDocumentExtractor().supportedExtensions(), (QSet<QString>{"html", "htm"}));
}

TEST(HTMLTextReaderTest, KeepsTheTextAPageShowsAndNothingElse)
{
    struct Case {
        const char *what;
        QByteArray page;
        QString expected;
    };
    // The expected strings show whitespace collapsed to single spaces and trimmed, and block
    // boundaries turned into spaces. Inline tags join their text, so "bo" and "ld" become "bold".
    // The "<p>" inside the script's string literal must not appear in the output.
    const Case cases[] = {
        {"script, style and comments are left out; blocks stay apart, inline elements do not",
         "<html><head><title>Page title</title><style>p{color:red}</style><script>var x = \"<p>no</p>\";</script>"
         "</head><body><!-- comment --><p>one</p><p>two <b>bo</b>ld<br>three</p><ul><li>four</li><li>five</li></ul>"
         "<table><tr><td>six</td><td>seven</td></tr></table><div>eight</div>nine</body></html>",
         "Page title one two bold three four five six seven eight nine"},
        {"entity and character references", "<p>a&amp;b &lt;c&gt; &nbsp;d&eacute;&#8364;&#x1F600;</p>",
         QString::fromUtf8("a&b <c> dé€😀")},
        {"tag soup", "<p>unclosed <div>nested <span>deep</p> after", "unclosed nested deep after"},
        {"preformatted text is flattened too", "<pre>  keep\n\tlines  </pre>", "keep lines"},
        {"form and fallback content", "<textarea>typed</textarea><noscript>no js</noscript>", "typed no js"},
        {"a script that never ends hides the rest", "<p>before</p><script>never closed <p>x", "before"},
        {"upper-case markup", "<P>A</P><SCRIPT>x</SCRIPT><STYLE>y</STYLE>", "A"},
        {"a hundred thousand nested elements",
         "<p>before</p>" + QByteArray("<div><b>").repeated(100'000) + "deep"
             + QByteArray("</b></div>").repeated(100'000) + "<p>after</p>",
         "before deep after"},
        {"nothing is fetched or expanded",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://127.0.0.1:9/strict.dtd\">"
         "<iframe src=\"file:///etc/hostname\"></iframe>"
         "<link rel=stylesheet href=\"http://127.0.0.1:9/x.css\"><p>&e;</p>",
         "&e;"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(textOf(testCase.page), testCase.expected) << testCase.what;
}

TEST(HTMLTextReaderTest, ReadsTheCharacterSetTheBytesDeclareOrElseTheOneTheyFit)
{
    struct Case {
        const char *what;
        QByteArray page;
        QString expected;
    };
    // 1,100 bytes of comment push the following meta tag past the first 1,024 bytes, so the
    // declaration is ignored and the byte is read in the fallback encoding.
    const QByteArray longComment = "<!--" + QByteArray(1100, 'x') + "-->";
    // The cases show this order: a byte-order mark first, then a declaration if its bytes fit,
    // then UTF-8 when the bytes are valid UTF-8, and otherwise Windows-1252. A declaration of
    // UTF-16 in single-byte text is ignored.
    const Case cases[] = {
        {"a meta charset", "<meta charset=\"windows-1251\"><p>\xcf\xf0\xe8\xe2\xe5\xf2</p>",
         QString::fromUtf8("Привет")},
        {"a content type in http-equiv form",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=KOI8-R\"><p>\xf0\xd2\xc9\xd7\xc5\xd4</p>",
         QString::fromUtf8("Привет")},
        {"no declaration, UTF-8", "<p>caf\xc3\xa9 \xe2\x82\xac</p>", QString::fromUtf8("café €")},
        {"no declaration, Windows-1252", "<p>\x93" "caf\xe9\x94</p>", QString::fromUtf8("“café”")},
        {"Latin-1 read as the Web reads it, as Windows-1252", "<meta charset=iso-8859-1><p>\x93q\x94</p>",
         QString::fromUtf8("“q”")},
        {"a declaration the bytes do not fit", "<meta charset=\"utf-8\"><p>caf\xe9</p>", QString::fromUtf8("café")},
        {"an unknown declaration", "<meta charset=\"no-such-set\"><p>caf\xc3\xa9</p>", QString::fromUtf8("café")},
        {"UTF-16 declared in ASCII", "<meta charset=\"utf-16\"><p>caf\xc3\xa9</p>", QString::fromUtf8("café")},
        {"a declaration past the first 1,024 bytes", longComment + "<meta charset=windows-1251><p>\xcf</p>",
         QString::fromUtf8("Ï")},
        {"a UTF-8 byte-order mark outranks a declaration", "\xef\xbb\xbf<meta charset=windows-1251><p>\xd0\x9f</p>",
         QString::fromUtf8("П")},
        {"UTF-16 little-endian with its mark",
         "\xff\xfe" + utf16(QStringConverter::Utf16LE, QString::fromUtf8("<p>Grüße 😀</p>")),
         QString::fromUtf8("Grüße 😀")},
        {"UTF-16 big-endian with its mark",
         "\xfe\xff" + utf16(QStringConverter::Utf16BE, QString::fromUtf8("<p>Grüße</p>")), QString::fromUtf8("Grüße")},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(textOf(testCase.page), testCase.expected) << testCase.what;
}

TEST(HTMLTextReaderTest, ACutAtTheSizeLimitDropsTheCutCharacterOnly)
{
    // The page ends partway through a multi-byte UTF-8 sequence, as a read stopped at the size
    // limit would.
    const QByteArray cut = "<p>caf\xc3\xa9 na\xc3";
    // With truncated set, the incomplete tail does not push the whole page into a fallback
    // encoding.
    EXPECT_EQ(textOf(cut, true), QString::fromUtf8("café"));
    // Not cut, the same bytes are no UTF-8.
    EXPECT_EQ(textOf(cut, false), QString::fromUtf8("cafÃ© naÃ"));
}

TEST(HTMLTextReaderTest, StopsOnceMoreTextIsHeldThanItMayKeep)
{
    // The third argument caps the kept text at 10 characters, so "one two three" stops after "th",
    // and the diagnostic records the cut.
    const TextUtilities::CappedText text =
        HTMLTextReader::read("<p>one two three</p><p>four five</p>", false, 10).takeCapped({});
    EXPECT_EQ(text.text, "one two th");
    EXPECT_EQ(text.diagnostics, QStringList{"Truncated: extracted text limit reached"});
}

TEST(HTMLDocumentExtractorTest, RefusesBinaryContent)
{
    const TemporaryFolder folder;
    // The explicit length of 16 keeps the embedded NUL bytes, which a C-string constructor would
    // stop at.
    EXPECT_EQ(extractionFailure(folder.write("image.html", QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16))),
              binaryContent);
    // The length of 10 keeps the NUL between "a" and "b".
    EXPECT_EQ(extractionFailure(folder.write("nul.htm", QByteArray("<p>a\0b</p>", 10))), binaryContent);
    // The 9 UTF-16 units include the NUL. With a little-endian mark, it can only be found after
    // decoding, not in the raw bytes.
    const QString withNul = QStringView(u"<p>a\0</p>", 9).toString();
    EXPECT_EQ(extractionFailure(folder.write("nul16.html", "\xff\xfe" + utf16(QStringConverter::Utf16LE, withNul))),
              binaryContent);
}

TEST(HTMLDocumentExtractorTest, AnEmptyPageHasNoText)
{
    const TemporaryFolder folder;
    // An empty file, a file of whitespace only, and markup without text all give empty text and no
    // diagnostics; each pass writes empty.html again.
    for (const QByteArray &page : {QByteArray(), QByteArray(" \n\t"), QByteArray("<html><body></body></html>")}) {
        const ExtractedDocument document = extract(folder.write("empty.html", page));
        EXPECT_TRUE(document.text.isEmpty());
        EXPECT_TRUE(document.diagnostics.isEmpty());
    }
}

TEST(HTMLDocumentExtractorTest, ReadsOnlyTheFirst64MegabytesOfAPage)
{
    const TemporaryFolder folder;
    const QString path = folder.filePath("huge.html");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<p>start</p>");
        // "<p>start</p>" (12 bytes) followed by 64 × 1,048,576 spaces places the 64 MB cut inside
        // the spaces, so "<p>end</p>" is never read.
        const QByteArray spaces(1024 * 1024, ' ');
        for (int megabyte = 0; megabyte < 64; ++megabyte)
            file.write(spaces);
        file.write("<p>end</p>");
    }
    const ExtractedDocument document = extract(path);
    EXPECT_EQ(document.text, "start");
    // The cut is reported as a diagnostic rather than as an error.
    EXPECT_EQ(document.diagnostics, QStringList{"Truncated: first 64 MB indexed"});
}

TEST(HTMLDocumentExtractorTest, HonoursCancellationBeforeReading)
{
    const CancellationSource source;
    // The token is cancelled before extract runs, so CancellationError is thrown before any
    // reading.
    source.cancel();
    EXPECT_THROW(extract(fixture("report.html"), source.token()), CancellationError);
}
