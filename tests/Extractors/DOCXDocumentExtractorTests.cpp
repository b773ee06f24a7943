#include "Extractors/DOCXDocumentExtractor.h"
#include "Extractors/OOXMLTextCollector.h"
#include "Extractors/XMLParseError.h"
#include "Extractors/ZIPError.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include "Common/TemporaryFolder.h"
#include "ZipTestArchive.h"

#include <gtest/gtest.h>

namespace {

const QString overview = QStringLiteral("OOXML: body, headers, footers, notes and comments");
const QString truncatedNote = QStringLiteral("Truncated: extracted text limit reached");

QString fixture(const char *name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/docx/") + QLatin1String(name);
}

ExtractedDocument extract(const QString &path)
{
    return DOCXDocumentExtractor().extract(path, CancellationToken());
}

// Letters that compress about as well as prose, far below the reader's ratio limit.
QByteArray letters(qint64 count)
{
    QByteArray text(count, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &letter : text) {
        state = state * 1103515245 + 12345;
        letter = char('a' + (state >> 16) % 26);
    }
    return text;
}

QByteArray part(const QByteArray &text)
{
    return "<w:hdr xmlns:w=\"urn:w\"><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:hdr>";
}

// The message of the error that extracting path raised, or nothing when it did not.
std::optional<QString> failure(const QString &path)
{
    try {
        extract(path);
    } catch (const MaroviError &error) {
        return error.message();
    }
    return std::nullopt;
}

}

TEST(DOCXDocumentExtractorTest, ReadsEveryStoryInTheDesignedOrderAsOneLine)
{
    const ExtractedDocument document = extract(fixture("report.docx"));
    EXPECT_EQ(document.text, QString::fromUtf8("Quarterly report Revenue grew strongly Café & crème cell-one cell-two "
                                               "a-comment an-endnote page-footer a-footnote first-header second-header"));
    EXPECT_EQ(document.parserVersion, "docx-ooxml-v3");
    EXPECT_EQ(document.diagnostics, QStringList{overview});
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
    EXPECT_EQ(DOCXDocumentExtractor().supportedExtensions(), QSet<QString>{"docx"});
}

TEST(DOCXDocumentExtractorTest, ReadsEveryStoryOfADocumentLibreOfficeWrote)
{
    // The tracked deletion stays out; the footer's page number is the value LibreOffice
    // stored in the field.
    EXPECT_EQ(extract(fixture("libreoffice-stories.docx")).text,
              "Annual summary Revenue grew this year. Costs fell slightly overall. Before after below First point "
              "Second point North South East West Reviewer comment Endnote text Page footer 0 Footnote text "
              "Running header Title page header");
}

TEST(DOCXDocumentExtractorTest, OrdersPartsByNameWithNumbersByValue)
{
    using ZipTestArchive::deflated;
    std::vector<ZipTestArchive::Entry> entries;
    for (int number : {10, 2, 9, 1})
        entries.push_back(deflated("word/header" + QByteArray::number(number) + ".xml",
                                   part("h" + QByteArray::number(number))));
    entries.push_back(deflated("word/headerB.xml", part("hB")));
    entries.push_back(deflated("word/headera.xml", part("ha")));
    entries.push_back(deflated("word/footer2.xml", part("f2")));
    entries.push_back(deflated("word/footnotes.xml", part("notes")));
    entries.push_back(deflated("word/document.xml", part("body")));
    // Parts that carry no text of the document are never read; names are matched as
    // written.
    entries.push_back(deflated("word/Footer1.xml", part("no")));
    entries.push_back(deflated("word/headerless.txt", part("no")));
    entries.push_back(deflated("word/glossary/document.xml", part("no")));
    entries.push_back(deflated("word/settings.xml", "not even XML"));

    TemporaryFolder folder;
    const QString path = folder.write("order.docx", ZipTestArchive::build(entries));
    EXPECT_EQ(extract(path).text, "body f2 notes h1 h2 h9 h10 ha hB");
}

TEST(DOCXDocumentExtractorTest, NamesThatCollateAlikeKeepOneOrder)
{
    // A file manager's order ignores case and leading zeros; the archive's own order of
    // such names is no order at all, so the same file must not give two texts.
    using ZipTestArchive::deflated;
    TemporaryFolder folder;
    const QString path = folder.write(
        "alike.docx", ZipTestArchive::build({deflated("word/headerb.xml", part("hb")),
                                             deflated("word/header9.xml", part("h9")),
                                             deflated("word/headerB.xml", part("hB")),
                                             deflated("word/header09.xml", part("h09")),
                                             deflated("word/document.xml", part("body"))}));
    EXPECT_EQ(extract(path).text, "body h09 h9 hB hb");
}

TEST(DOCXDocumentExtractorTest, FailsWithTheDesignedSentences)
{
    TemporaryFolder folder;
    const QString notZip = folder.write("plain.docx", "just some text, long enough to look for an end record");
    const QString malformedBody = folder.write(
        "malformed-body.docx", ZipTestArchive::build({ZipTestArchive::deflated("word/document.xml", "<w:p><w:t>x")}));
    const QString emptyBody =
        folder.write("empty-body.docx", ZipTestArchive::build({ZipTestArchive::stored("word/document.xml", "")}));
    ZipTestArchive::Entry damaged = ZipTestArchive::deflated("word/document.xml", part("body"));
    damaged.data.fill('\xff');
    const QString damagedBody = folder.write("damaged-body.docx", ZipTestArchive::build({damaged}));

    EXPECT_EQ(failure(fixture("headers-only.docx")), "No document body in DOCX archive");
    EXPECT_EQ(failure(damagedBody), "No document body in DOCX archive");
    EXPECT_EQ(failure(notZip), "Not a valid ZIP archive");
    EXPECT_TRUE(failure(emptyBody).value_or("").startsWith("Malformed document XML"));
    EXPECT_TRUE(failure(malformedBody).value_or("").startsWith("Malformed document XML (line 1: "));
    // A broken note fails the whole document even though its body is fine.
    EXPECT_THROW(extract(fixture("malformed-footnotes.docx")), XMLParseError);
    EXPECT_THROW(extract(notZip), ZIPError);
}

TEST(DOCXDocumentExtractorTest, ABodyCutShortIsReportedByTheXMLReader)
{
    // The archive reader hands over what the cut stream inflated; the XML reader then finds
    // the part unfinished, and the document fails with its error rather than as bodiless.
    const QByteArray words = letters(40'000);
    QByteArray paragraphs;
    for (qsizetype start = 0; start < words.size(); start += 10)
        paragraphs += "<w:p><w:r><w:t>" + words.mid(start, 10) + "</w:t></w:r></w:p>";
    ZipTestArchive::Entry body = ZipTestArchive::deflated(
        "word/document.xml", "<w:document xmlns:w=\"urn:w\"><w:body>" + paragraphs + "</w:body></w:document>");
    body.data.truncate(body.data.size() / 2);
    body.compressedSize = quint32(body.data.size());
    TemporaryFolder folder;
    const QString path = folder.write("cut.docx", ZipTestArchive::build({body}));

    try {
        extract(path);
        FAIL();
    } catch (const XMLParseError &error) {
        EXPECT_TRUE(error.message().startsWith("Malformed document XML (line 1: ")) << error.message().toStdString();
    }
}

TEST(DOCXDocumentExtractorTest, StopsAtTheTextCapAndReadsNoFurtherPart)
{
    const qint64 cap = OOXMLTextCollector::textCharacterLimit;
    // The body's text and its paragraph end reach the cap exactly; the malformed header
    // after it is never parsed.
    TemporaryFolder folder;
    const QString exact = folder.write(
        "exact.docx", ZipTestArchive::build({ZipTestArchive::deflated("word/document.xml", part(letters(cap - 1))),
                                             ZipTestArchive::deflated("word/header1.xml", "<broken")}));
    const ExtractedDocument atCap = extract(exact);
    EXPECT_EQ(atCap.text.size(), cap - 1);
    EXPECT_EQ(atCap.diagnostics, QStringList({overview, truncatedNote}));

    QByteArray words = letters(cap + 1000);
    for (qsizetype index = 7; index < words.size(); index += 8)
        words[index] = ' ';
    const QString longer = folder.write(
        "longer.docx", ZipTestArchive::build({ZipTestArchive::deflated("word/document.xml", part(words)),
                                              ZipTestArchive::deflated("word/comments.xml", "<broken")}));
    const ExtractedDocument overCap = extract(longer);
    EXPECT_EQ(overCap.text, QString::fromLatin1(words.first(cap)).trimmed());
    EXPECT_EQ(overCap.diagnostics, QStringList({overview, truncatedNote}));
}

TEST(DOCXDocumentExtractorTest, ReadsABodyPartOfManyMegabytes)
{
    // Word's markup runs to many times its text: a body of 12 MB of XML holds well under a
    // million characters, far below the cap, and is read whole. Each paragraph carries its
    // own revision id, as Word writes them, which keeps the part compressible as a real one.
    const QByteArray words = letters(12'000'000 / 20);
    QByteArray body = "<w:document xmlns:w=\"urn:w\"><w:body>";
    qsizetype paragraphs = 0;
    for (; body.size() < 12'000'000; ++paragraphs) {
        const QByteArray word = words.mid(paragraphs * 6 % (words.size() - 6), 6);
        body += "<w:p w:rsidR=\"" + QByteArray::number(quint32(paragraphs) * 2654435761u, 16)
            + "\"><w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr><w:rFonts "
              "w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr><w:t>"
            + word + "</w:t></w:r></w:p>";
    }
    body += "<w:p><w:r><w:t>end</w:t></w:r></w:p></w:body></w:document>";
    TemporaryFolder folder;
    const QString path =
        folder.write("long.docx", ZipTestArchive::build({ZipTestArchive::deflated("word/document.xml", body)}));
    const ExtractedDocument document = extract(path);
    EXPECT_EQ(document.text.size(), paragraphs * 7 + 3);
    EXPECT_TRUE(document.text.endsWith(" end"));
    EXPECT_EQ(document.diagnostics, QStringList{overview});
}

TEST(DOCXDocumentExtractorTest, ACancelledTaskReadsNothing)
{
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(DOCXDocumentExtractor().extract(fixture("report.docx"), source.token()), CancellationError);
    EXPECT_THROW(DOCXDocumentExtractor().extract(fixture("absent.docx"), source.token()), CancellationError);
}
