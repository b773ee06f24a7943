/*
 * Tests the preview's file-information helpers: the structure label, the detail rows and their
 * labels, the copyable text block, and two asynchronous counts read from the file itself. Each
 * case builds a SearchResult through fileResult and sets only the FileMetadataSummary fields it
 * needs. It then compares the static PreviewFileInfo result with the table's expected value. The
 * counting tests write archives into a temporary folder or use PDF fixtures, and wait for each
 * result through awaitInEventLoop.
 */
#include "App/Preview/FileMetadataExecutor.h"
#include "App/Preview/PreviewFileInfo.h"
#include "Common/TemporaryFolder.h"
#include "Extractors/ZipTestArchive.h"
#include "Support/AwaitInEventLoop.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a result whose file name is the path's last segment after '/', with a fixed size of 2048
// bytes and a fixed modification time. The copy tests rely on these values for the Size and
// Modified lines.
SearchResult fileResult(const QString &path, const QString &fileType)
{
    SearchResult result;
    result.id = 7;
    result.path = path;
    result.fileName = path.section(u'/', -1);
    result.fileType = fileType;
    result.size = 2048;
    result.modifiedAt = 1'700'000'000;
    return result;
}

// Fixture for the asynchronous counts. TearDown runs before the members are destroyed, so the
// shared executor is shut down while the temporary folder and its files still exist.
class PreviewFileInfoCountTest : public ::testing::Test {
protected:
    void TearDown() override { FileMetadataExecutor::shutdownShared(); }

    TemporaryFolder folder;
};

}

TEST(PreviewFileInfoTest, StructureLabelPrefersSlidesAndCountsInWords)
{
    // A slide count wins over a page count, even when it is zero. A count of one takes the
    // singular word, and with neither count there is no label at all.
    const struct {
        std::optional<qint64> slides;
        std::optional<qint64> pages;
        std::optional<QString> expected;
    } cases[] = {
        {12, std::nullopt, QStringLiteral("12 slides")},
        {1, std::nullopt, QStringLiteral("1 slide")},
        {0, 40, QStringLiteral("0 slides")},
        {std::nullopt, 1, QStringLiteral("1 page")},
        {std::nullopt, 40, QStringLiteral("40 pages")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // Only pageCount is set here; the slide count is passed to structureLabel as a separate
        // argument.
        FileMetadataSummary metadata;
        metadata.pageCount = c.pages;
        EXPECT_EQ(PreviewFileInfo::structureLabel(metadata, c.slides), c.expected)
            << c.slides.value_or(-1) << " " << c.pages.value_or(-1);
    }
}

TEST(PreviewFileInfoTest, DetailRowsFollowTheirConditions)
{
    const SearchResult result = fileResult(QStringLiteral("/docs/Report.pdf"), QStringLiteral("pdf"));
    // Flattens the items into 'label=value' strings, so a whole row list, order included, can be
    // compared in one step.
    const auto rows = [&](const FileMetadataSummary &metadata, bool includePath) {
        QStringList shown;
        for (const PreviewFileDetailItem &item : PreviewFileInfo::detailItems(result, metadata, includePath))
            shown.append(item.label + u'=' + item.value);
        return shown;
    };
    FileMetadataSummary titledAsFile;
    titledAsFile.title = QStringLiteral("Report.pdf");
    FileMetadataSummary titledInOtherCase;
    titledInOtherCase.title = QStringLiteral("report.pdf");
    FileMetadataSummary listed;
    listed.keywords = {QStringLiteral("a"), QStringLiteral("b")};
    listed.finderTags = {QStringLiteral("Red")};
    // finderComment holds an empty string rather than nothing, and that is enough for a Comment
    // row to appear.
    FileMetadataSummary blankComment;
    blankComment.finderComment = QString();
    FileMetadataSummary everything;
    everything.title = QStringLiteral("Quarterly");
    everything.subject = QStringLiteral("Sales");
    everything.keywords = {QStringLiteral("q3")};
    everything.finderTags = {QStringLiteral("Blue"), QStringLiteral("Work")};
    everything.finderComment = QStringLiteral("Check figures");

    // The Title row is hidden only when the title equals the file name exactly; a title that
    // differs only in case is shown. Lists are joined with ', ', and the path appears only when
    // includePath is true. Rows keep the order Path, Title, Subject, Keywords, Tags, Comment.
    const struct {
        const char *name;
        FileMetadataSummary metadata;
        bool includePath;
        QStringList expected;
    } cases[] = {
        {"nothing", FileMetadataSummary::empty(), false, {}},
        {"path only when asked", FileMetadataSummary::empty(), true, {"Path=/docs/Report.pdf"}},
        {"title equal to the file name", titledAsFile, false, {}},
        {"title differing in case", titledInOtherCase, false, {"Title=report.pdf"}},
        {"lists joined", listed, false, {"Keywords=a, b", "Tags=Red"}},
        {"an empty comment that exists", blankComment, false, {"Comment="}},
        {"all in order",
         everything,
         true,
         {"Path=/docs/Report.pdf", "Title=Quarterly", "Subject=Sales", "Keywords=q3", "Tags=Blue, Work",
          "Comment=Check figures"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(c.metadata, c.includePath), c.expected) << c.name;
}

// Only the Keywords row gets a longer display label and its own help text. For Tags, both calls
// return the row name unchanged.
TEST(PreviewFileInfoTest, KeywordsRowNamesTheFileSystemInItsHelp)
{
    EXPECT_EQ(PreviewFileInfo::detailDisplayLabel(QStringLiteral("Keywords")), QStringLiteral("Document keywords"));
    EXPECT_EQ(PreviewFileInfo::detailHelpText(QStringLiteral("Keywords")),
              QStringLiteral("Descriptive keywords stored with this file and reported by the file system."));
    EXPECT_EQ(PreviewFileInfo::detailDisplayLabel(QStringLiteral("Tags")), QStringLiteral("Tags"));
    EXPECT_EQ(PreviewFileInfo::detailHelpText(QStringLiteral("Tags")), QStringLiteral("Tags"));
}

TEST(PreviewFileInfoTest, CopiedInfoOfAFileWithoutMetadataHasFiveLines)
{
    const SearchResult result = fileResult(QStringLiteral("/docs/notes.txt"), QStringLiteral("txt"));
    FileMetadataSummary metadata;
    // An empty kind gives no Kind line. With no other metadata, that leaves Name, Type, Size,
    // Modified and Path.
    metadata.kind = QString();
    const QStringList lines = PreviewFileInfo::copyableInfo(result, metadata, std::nullopt).split(u'\n');
    ASSERT_EQ(lines.size(), 5) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Name: notes.txt"));
    // The file type is shown in upper case.
    EXPECT_EQ(lines[1], QStringLiteral("Type: TXT"));
    // Only the leading digit is checked, which leaves the size's units and formatting open.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Size: 2"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Modified: ")) && lines[3].contains(QStringLiteral("2023")))
        << lines[3].toStdString();
    // The weekday name, in the current locale, for the fixed time. The Modified line must show the
    // date without it.
    const QString weekday = QLocale().dayName(QDateTime::fromSecsSinceEpoch(1'700'000'000).toLocalTime().date().dayOfWeek());
    EXPECT_FALSE(lines[3].contains(weekday)) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("Path: /docs/notes.txt"));
}

TEST(PreviewFileInfoTest, CopiedInfoListsEveryKnownFactInOrder)
{
    const SearchResult result = fileResult(QStringLiteral("/docs/Deck.pptx"), QStringLiteral("pptx"));
    FileMetadataSummary metadata;
    metadata.kind = QStringLiteral("PowerPoint presentation");
    metadata.createdAt = 1'600'000'000;
    metadata.lastOpenedAt = 1'650'000'000;
    metadata.author = QStringLiteral("Ada");
    metadata.pageCount = 3;
    metadata.title = QStringLiteral("Plans");
    metadata.keywords = {QStringLiteral("a"), QStringLiteral("b")};
    // Passing 12 slides makes the Structure line read in slides, although pageCount is 3.
    const QString text = PreviewFileInfo::copyableInfo(result, metadata, 12);
    EXPECT_FALSE(text.endsWith(u'\n'));
    QStringList prefixes;
    // Each line's prefix is the text before its first ': ', so colons inside values do not affect
    // it.
    for (const QString &line : text.split(u'\n'))
        prefixes.append(line.section(QStringLiteral(": "), 0, 0));
    // Each known fact gets one line, in this fixed order, and the text has no trailing line break.
    EXPECT_EQ(prefixes, (QStringList {"Name", "Type", "Kind", "Size", "Modified", "Created", "Last Opened", "Author",
                                      "Structure", "Title", "Keywords", "Path"}));
    // Line breaks on both sides confirm that these are whole lines, not parts of longer ones.
    EXPECT_TRUE(text.contains(QStringLiteral("\nType: PPTX\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nStructure: 12 slides\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nKeywords: a, b\n")));
}

TEST_F(PreviewFileInfoCountTest, SlideCountCountsSlidePartsOfPPTXFilesOnly)
{
    // Twelve slide parts, each with a relationship part, plus a layout and a notes slide. Only the
    // twelve ppt/slides/slideN.xml parts are expected to be counted.
    std::vector<ZipTestArchive::Entry> twelve;
    for (int slide = 1; slide <= 12; ++slide) {
        twelve.push_back(ZipTestArchive::deflated("ppt/slides/slide" + QByteArray::number(slide) + ".xml", "<p:sld/>"));
        twelve.push_back(ZipTestArchive::stored("ppt/slides/_rels/slide" + QByteArray::number(slide) + ".xml.rels", "r"));
    }
    twelve.push_back(ZipTestArchive::stored("ppt/slideLayouts/slideLayout1.xml", "<l/>"));
    twelve.push_back(ZipTestArchive::stored("ppt/notesSlides/notesSlide1.xml", "<n/>"));
    const QString deck = folder.write("deck.pptx", ZipTestArchive::build(twelve));
    const QString bare = folder.write("bare.pptx", ZipTestArchive::build({ZipTestArchive::stored("[Content_Types].xml", "<T/>")}));
    // Plain text under a .pptx name, to check that an unreadable archive gives no count.
    const QString damaged = folder.write("damaged.pptx", "not an archive at all");

    // The type check ignores case, and the legacy ppt type is never opened. An archive without
    // slide parts counts zero. An unreadable or missing file gives no count rather than zero.
    const struct {
        const char *name;
        QString path;
        QString fileType;
        std::optional<qint64> expected;
    } cases[] = {
        {"twelve slides", deck, QStringLiteral("pptx"), 12},
        {"type in upper case", deck, QStringLiteral("PPTX"), 12},
        {"legacy presentation", deck, QStringLiteral("ppt"), std::nullopt},
        {"no slide parts", bare, QStringLiteral("pptx"), 0},
        {"not an archive", damaged, QStringLiteral("pptx"), std::nullopt},
        {"missing file", folder.filePath("gone.pptx"), QStringLiteral("pptx"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(awaitInEventLoop(PreviewFileInfo::presentationSlideCount(fileResult(c.path, c.fileType))),
                  c.expected)
            << c.name;
}

TEST_F(PreviewFileInfoCountTest, FallbackPageCountOpensOnlyPDFsWithoutACount)
{
    const QString fixtures = QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/");
    // A count already known from the index is returned as is; the missing file shows it is never
    // opened. Otherwise only files typed pdf, in any case, are opened. The text-pages fixture
    // gives 2, and a file that fails to open or is missing gives no count.
    const struct {
        const char *name;
        QString path;
        QString fileType;
        std::optional<qint64> existing;
        std::optional<qint64> expected;
    } cases[] = {
        {"count from the index wins, file never opened", folder.filePath("gone.pdf"), "pdf", 7, 7},
        {"PDF opened", fixtures + "text-pages.pdf", "pdf", std::nullopt, 2},
        {"type in upper case", fixtures + "text-pages.pdf", "PDF", std::nullopt, 2},
        {"PDF that does not open", fixtures + "not-a-pdf.pdf", "pdf", std::nullopt, std::nullopt},
        {"missing PDF", folder.filePath("gone.pdf"), "pdf", std::nullopt, std::nullopt},
        {"other type", fixtures + "text-pages.pdf", "docx", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(awaitInEventLoop(PreviewFileInfo::fallbackPageCount(fileResult(c.path, c.fileType), c.existing)),
                  c.expected)
            << c.name;
}
