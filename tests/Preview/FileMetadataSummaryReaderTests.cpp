/*
 * Tests how `FileMetadataSummaryReader::read` builds a `FileMetadataSummary`. Its sources are
 * either two injected functions, one for file resource values and one for a metadata item, or the
 * file itself. From the file it reads PDF document information, Office Open XML and OpenDocument
 * properties, and user extended attributes. The cases pin the value rules: texts are trimmed and
 * blank ones dropped, and the first non-blank author of a list wins. Keywords and tags are kept
 * once, in their first spelling, whatever the case. Page counts count only when they are positive
 * integers. `FileMetadataValueRules::integer` is also checked on its own.
 */
#include "App/Preview/FileMetadataSummaryReader.h"
#include "App/Preview/FileMetadataValue.h"
#include "Common/TemporaryFolder.h"
#include "Extractors/ZipTestArchive.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <limits>

namespace {

// A PDF with the given number of empty pages and the given document information entries,
// its cross-reference table exact.
QByteArray pdfWithInfo(int pages, const QByteArray &info)
{
    // Objects are numbered from 1 in list order: the catalog, the page tree, one object per page,
    // then the info dictionary. With 3 pages that makes six objects, and the info dictionary is
    // object 6.
    QList<QByteArray> objects;
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(3 + page) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    for (int page = 0; page < pages; ++page)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    objects.append("<< " + info + " >>");
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int index = 0; index < objects.size(); ++index) {
        // Each offset is the byte where `"N 0 obj"` starts, recorded before the object is
        // appended, as the cross-reference table needs.
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // One more entry than objects, because entry 0 is the free-list head.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // `/Info` names the last object, and `startxref` gives the table's byte offset recorded above.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info "
           + QByteArray::number(objects.size()) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    // Uses the five-argument `setxattr` with no flags, and reports success when the call returns
    // 0.
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

// Resource values always come back empty, so the item alone feeds the summary and the value rules
// can be tested in isolation.
FileMetadataSummaryReader::Sources itemOnly(FileMetadataItem item)
{
    FileMetadataSummaryReader::Sources sources;
    sources.resourceValues = [](const QString &) { return std::optional<FileResourceValues>(); };
    sources.item = [item](const QString &) { return item; };
    return sources;
}

}

// Accepts a `qint64` as it is, and text made only of an optional sign and ASCII digits that fits
// in `qint64`. Everything else gives `nullopt`: spaces, decimals, a lone or doubled sign, empty
// text, twenty digits (above the nineteen-digit maximum), a full-width digit, a one-item list and
// `monostate`.
TEST(FileMetadataValueTest, IntegerRuleTakesNumbersAndExactDecimalTexts)
{
    const struct {
        FileMetadataValue value;
        std::optional<qint64> expected;
    } cases[] = {
        {qint64(40), 40},
        {QStringLiteral("12"), 12},
        {QStringLiteral("+12"), 12},
        {QStringLiteral("-3"), -3},
        {QStringLiteral(" 12"), std::nullopt},
        {QStringLiteral("12 "), std::nullopt},
        {QStringLiteral("12.0"), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("+-1"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QStringLiteral("９"), std::nullopt},
        {QStringList {QStringLiteral("12")}, std::nullopt},
        {std::monostate(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileMetadataValueRules::integer(c.value), c.expected) << testing::PrintToString(c.value.index());
}

TEST(FileMetadataSummaryReaderTest, DocumentAttributesFollowTheValueRules)
{
    const auto read = [](FileMetadataItem item) { return FileMetadataSummaryReader::read("/x", itemOnly(item)); };

    FileMetadataItem listedAuthors;
    // The blank first entry is skipped and `" Ada "` is trimmed. Only the first remaining name is
    // kept, so `Bob` is dropped.
    listedAuthors.authors = QStringList {QStringLiteral("  "), QStringLiteral(" Ada "), QStringLiteral("Bob")};
    EXPECT_EQ(read(listedAuthors).author, QStringLiteral("Ada"));

    FileMetadataItem singleAuthor;
    singleAuthor.authors = QStringLiteral(" Ada Lovelace\n");
    EXPECT_EQ(read(singleAuthor).author, QStringLiteral("Ada Lovelace"));

    FileMetadataItem blankAuthors;
    // A list of nothing but blanks gives no author at all, rather than an empty one.
    blankAuthors.authors = QStringList {QStringLiteral(" "), QString()};
    EXPECT_EQ(read(blankAuthors).author, std::nullopt);

    FileMetadataItem texts;
    texts.title = QStringLiteral("  Plans \n");
    texts.subject = QStringLiteral("   ");
    // The comment must be a single text. A list gives no `finderComment`, while the blank subject
    // gives no subject.
    texts.comment = QStringList {QStringLiteral("a list is no comment")};
    const FileMetadataSummary trimmed = read(texts);
    EXPECT_EQ(trimmed.title, QStringLiteral("Plans"));
    EXPECT_EQ(trimmed.subject, std::nullopt);
    EXPECT_EQ(trimmed.finderComment, std::nullopt);

    FileMetadataItem keywords;
    // `" tax "` trims to a case-insensitive repeat of `"Tax"` and is dropped, the empty text is
    // dropped, and `"2024"` stays as text. A single string gives a one-item list.
    keywords.keywords = QStringList {QStringLiteral("Tax"), QStringLiteral(" tax "), QStringLiteral(""),
                                     QStringLiteral("2024")};
    EXPECT_EQ(read(keywords).keywords, (QStringList {"Tax", "2024"}));
    FileMetadataItem oneKeyword;
    oneKeyword.keywords = QStringLiteral(" budget ");
    EXPECT_EQ(read(oneKeyword).keywords, (QStringList {"budget"}));

    // Zero and negative counts are dropped. Text goes through the integer rule, so `"12"` counts
    // and `" 12"` does not.
    const struct {
        FileMetadataValue pages;
        std::optional<qint64> expected;
    } pageCases[] = {
        {qint64(0), std::nullopt},
        {qint64(-2), std::nullopt},
        {QStringLiteral("12"), 12},
        {QStringLiteral(" 12"), std::nullopt},
        {qint64(5), 5},
    };
    for (const auto &c : pageCases) {
        FileMetadataItem item;
        item.numberOfPages = c.pages;
        EXPECT_EQ(read(item).pageCount, c.expected);
    }
}

TEST(FileMetadataSummaryReaderTest, TagsAreTrimmedAndKeptOnceInTheirFirstSpelling)
{
    // The item is empty, so every field checked comes from resource values. The dates 10 and 20
    // pass through unchanged.
    FileMetadataSummaryReader::Sources sources = itemOnly({});
    sources.resourceValues = [](const QString &) {
        FileResourceValues values;
        values.creationDate = 10;
        values.contentAccessDate = 20;
        values.tagNames = QStringList {QStringLiteral("Red"), QStringLiteral("red "), QStringLiteral(" "),
                                       QStringLiteral("Blue")};
        values.localizedTypeDescription = QStringLiteral("PDF document");
        return std::optional<FileResourceValues>(values);
    };
    const FileMetadataSummary summary = FileMetadataSummaryReader::read("/x", sources);
    // Tags follow the keyword rule: trimmed, blank ones dropped, and repeats that differ only in
    // case dropped, so `"red "` goes.
    EXPECT_EQ(summary.finderTags, (QStringList {"Red", "Blue"}));
    EXPECT_EQ(summary.createdAt, 10);
    EXPECT_EQ(summary.lastOpenedAt, 20);
    EXPECT_EQ(summary.kind, QStringLiteral("PDF document"));
}

TEST(FileMetadataSummaryReaderTest, MissingFileGivesTheEmptySummary)
{
    TemporaryFolder folder;
    // For a missing file of each handled type, the whole summary equals `empty()`, with no kind or
    // dates either.
    for (const char *name : {"gone.pdf", "gone.docx", "gone.odt", "gone.txt"})
        EXPECT_EQ(FileMetadataSummaryReader::read(folder.filePath(name)), FileMetadataSummary::empty()) << name;
}

TEST(FileMetadataSummaryReaderTest, AFileOfNoKnownTypeShowsNoKind)
{
    TemporaryFolder folder;
    // The length is given because the bytes start with a NUL, which would otherwise end the array
    // at once. Unrecognised contents give no kind, while a plain text file does get one.
    const QString path = folder.write("Re Lease renewal.olk15Message", QByteArray("\x00\x01\x02\xfe\xff\x00binary", 12));
    EXPECT_EQ(FileMetadataSummaryReader::read(path).kind, std::nullopt);
    EXPECT_TRUE(FileMetadataSummaryReader::read(folder.write("notes.txt", "plain words\n")).kind.has_value());
}

TEST(FileMetadataSummaryReaderTest, PDFDocumentInformationIsRead)
{
    TemporaryFolder folder;
    // The padded title checks trimming. The keywords are split at both commas and semicolons, and
    // the repeated `"steam"` is kept once.
    const QString path = folder.write(
        "report.pdf", pdfWithInfo(3, "/Author (Ada Lovelace) /Title (  Engines  ) /Subject (Analysis) "
                                     "/Keywords (steam, Gears; steam)"));
    const FileMetadataSummary summary = FileMetadataSummaryReader::read(path);
    EXPECT_EQ(summary.author, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(summary.title, QStringLiteral("Engines"));
    EXPECT_EQ(summary.subject, QStringLiteral("Analysis"));
    EXPECT_EQ(summary.keywords, (QStringList {"steam", "Gears"}));
    EXPECT_EQ(summary.pageCount, 3);
    EXPECT_TRUE(summary.kind.has_value());
    // With no injected sources, the last-opened time comes from the real file.
    EXPECT_TRUE(summary.lastOpenedAt.has_value());

    // A PDF header with no objects or table gives no author and no page count, and `read` does not
    // throw.
    const QString damaged = folder.write("damaged.pdf", "%PDF-1.4\nnothing else");
    const FileMetadataSummary nothing = FileMetadataSummaryReader::read(damaged);
    EXPECT_EQ(nothing.author, std::nullopt);
    EXPECT_EQ(nothing.pageCount, std::nullopt);
}

TEST(FileMetadataSummaryReaderTest, OfficeOpenXMLPropertiesAreRead)
{
    TemporaryFolder folder;
    // The `&amp;` entity is decoded in the title, and the author comes from `dc:creator`, not from
    // `lastModifiedBy`.
    const QByteArray core = "<?xml version=\"1.0\"?><cp:coreProperties "
                            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                            "<dc:title>Budget &amp; plan</dc:title><dc:subject>Money</dc:subject>"
                            "<dc:creator>Grace Hopper</dc:creator><cp:keywords>q1; q2</cp:keywords>"
                            "<cp:lastModifiedBy>Someone else</cp:lastModifiedBy></cp:coreProperties>";
    // The page count comes from `Pages` in this file. Storing it uncompressed while the core part
    // is deflated exercises both archive methods.
    const QByteArray app = "<?xml version=\"1.0\"?><Properties><Pages>12</Pages><Words>3</Words></Properties>";
    const QString path = folder.write("plan.docx", ZipTestArchive::build({
                                                       ZipTestArchive::deflated("docProps/core.xml", core),
                                                       ZipTestArchive::stored("docProps/app.xml", app),
                                                   }));
    const FileMetadataSummary summary = FileMetadataSummaryReader::read(path);
    EXPECT_EQ(summary.title, QStringLiteral("Budget & plan"));
    EXPECT_EQ(summary.subject, QStringLiteral("Money"));
    EXPECT_EQ(summary.author, QStringLiteral("Grace Hopper"));
    EXPECT_EQ(summary.keywords, (QStringList {"q1", "q2"}));
    EXPECT_EQ(summary.pageCount, 12);

    // A .docx that is not an archive still gets a kind, but none of the document properties.
    const QString notAnArchive = folder.write("broken.docx", "plain words");
    const FileMetadataSummary broken = FileMetadataSummaryReader::read(notAnArchive);
    EXPECT_EQ(broken.title, std::nullopt);
    EXPECT_TRUE(broken.kind.has_value());
}

TEST(FileMetadataSummaryReaderTest, OpenDocumentMetaIsRead)
{
    TemporaryFolder folder;
    // The blank `initial-creator` falls back to `dc:creator`. Separate `meta:keyword` elements go
    // through the same case-insensitive repeat rule, and the page count comes from the
    // `page-count` attribute.
    const QByteArray meta =
        "<?xml version=\"1.0\"?><office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<office:meta><meta:initial-creator> </meta:initial-creator><dc:creator>Edsger</dc:creator>"
        "<dc:title>Notes</dc:title><meta:keyword>graphs</meta:keyword><meta:keyword>Graphs</meta:keyword>"
        "<meta:keyword>paths</meta:keyword><meta:document-statistic meta:page-count=\"4\" meta:word-count=\"9\"/>"
        "</office:meta></office:document-meta>";
    const QString path = folder.write("notes.odt", ZipTestArchive::build({ZipTestArchive::deflated("meta.xml", meta)}));
    const FileMetadataSummary summary = FileMetadataSummaryReader::read(path);
    EXPECT_EQ(summary.author, QStringLiteral("Edsger"));
    EXPECT_EQ(summary.title, QStringLiteral("Notes"));
    EXPECT_EQ(summary.keywords, (QStringList {"graphs", "paths"}));
    EXPECT_EQ(summary.pageCount, 4);
}

TEST(FileMetadataSummaryReaderTest, TagsAndCommentComeFromExtendedAttributes)
{
    TemporaryFolder folder;
    const QString path = folder.write("letter.txt", "Dear reader");
    // The test is skipped where the file system refuses user attributes. The comma-separated tags
    // follow the keyword rule, and the comment is trimmed.
    if (!setAttribute(path, "user.xdg.tags", "Red,red , ,Blue"))
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    ASSERT_TRUE(setAttribute(path, "user.xdg.comment", "  Reply by Friday "));
    const FileMetadataSummary summary = FileMetadataSummaryReader::read(path);
    EXPECT_EQ(summary.finderTags, (QStringList {"Red", "Blue"}));
    EXPECT_EQ(summary.finderComment, QStringLiteral("Reply by Friday"));
    EXPECT_TRUE(summary.kind.has_value());
}
