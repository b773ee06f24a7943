/*
 * Tests of the preview pane: which viewer a file type gets, the text shown while and after
 * loading, the empty state, the excerpt, the shared zoom level, when a viewer is kept or rebuilt,
 * and how find queries and passage reports reach the model. The fixture builds a pane over a
 * model, console and metadata store and writes each result's file into a temporary folder. Its
 * select helper sets the result on the pane first, then awaits the model's load with canned
 * providers. HeldText keeps a text provider waiting, so a test can look at the pane in the middle
 * of a load. Viewers work asynchronously, so most checks wait with QTest::qWaitFor.
 */
#include "FormattedPreviewCaches.h"

#include "App/Preview/ConverterUnavailableError.h"
#include "App/Preview/EmailPreviewView.h"
#include "App/Preview/FileMetadataExecutor.h"
#include "App/Preview/FormattedDocumentPreview.h"
#include "App/Preview/PresentationPreviewView.h"
#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewFooter.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Preview/PreviewViewerKind.h"
#include "App/Preview/PreviewSearchExcerpt.h"
#include "App/Preview/SearchablePdfPreview.h"
#include "App/Preview/SearchableTextPreview.h"
#include "App/Views/Results/DesktopEmptyStateView.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CoroutineWaitList.h"
#include "Support/DebugConsole.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Upper bound in milliseconds for each QTest::qWaitFor. A wait returns as soon as its condition
// holds, so the large bound only costs time when a check fails.
constexpr int generousWaitMs = 60'000;

// A text provider the test holds open until it answers, so the pane can be seen mid-load.
struct HeldText {
    // Shared, so the provider lambda and the test hold the same gate: the test can still open it
    // after the lambda has been copied into the model.
    std::shared_ptr<CoroutineWaitList> gate = std::make_shared<CoroutineWaitList>();
    QString value;

    // Takes the gate and the text by value, so the suspended task keeps its own copies and does
    // not point into the HeldText.
    static QCoro::Task<QString> answer(std::shared_ptr<CoroutineWaitList> gate, QString value)
    {
        // Suspends here until release() completes the gate.
        co_await *gate;
        co_return value;
    }

    // The provider ignores the SearchResult it is given. Each call starts a new task that waits on
    // the same gate.
    PreviewPaneModel::PreviewTextProvider function() const
    {
        return [gate = gate, value = value](SearchResult) { return answer(gate, value); };
    }

    void release()
    {
        gate->complete();
        // Gives the event loop a turn after the gate opens, before the test goes on.
        QCoreApplication::processEvents();
    }
};

// These tasks finish without suspending. They fit fixed values to the task-returning provider
// signatures the model expects.
QCoro::Task<QString> textOf(QString text)
{
    co_return text;
}

QCoro::Task<std::optional<double>> stampOf(std::optional<double> stamp)
{
    co_return stamp;
}

QCoro::Task<IndexedPagePreview> pageOf(IndexedPagePreview page)
{
    co_return page;
}

class PreviewPaneViewTest : public ::testing::Test {
protected:
    // Page sources are set before the pane is shown. The constructor waits for the window to be
    // exposed, so the visibility and geometry checks in the tests see a laid-out pane.
    PreviewPaneViewTest()
    {
        // No document of these tests converts: a computer without a network-free LibreOffice,
        // and WordPerfect files that are none, show their stored text at once.
        pane.setPageSources(caches.sources());
        // A fixed size gives room for the layout, so the empty state and the footer can be
        // compared by geometry.
        pane.resize(700, 800);
        pane.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }

    ~PreviewPaneViewTest() override
    {
        // Shuts down the shared metadata executor while the pane and model still exist. The event
        // loop then gets a turn, so anything posted during shutdown is handled before the members
        // are destroyed.
        FileMetadataExecutor::shutdownShared();
        QCoreApplication::processEvents();
    }

    // Writes a real file named name into the temporary folder, with the contents "contents of "
    // plus the name. The file type keeps its case: "brief.DOC" gives "DOC".
    SearchResult fileResult(qint64 id, const QString &name, const QString &snippet = QString())
    {
        SearchResult result;
        result.id = id;
        result.fileName = name;
        result.path = folder.write(name, "contents of " + name.toUtf8());
        result.fileType = name.section(u'.', -1);
        result.snippet = snippet;
        return result;
    }

    // Selects result in the pane and loads it as the main window does.
    void select(const std::optional<SearchResult> &result, const QString &text = QString(),
                IndexedPagePreview page = {})
    {
        // The pane learns the result before the model loads it. The whole load is awaited in a
        // nested event loop, so when select returns the model holds the given text and page, and a
        // stamp of 1000.0.
        pane.setResult(result);
        awaitInEventLoop(model.loadPreview(
            result, &store, [text](SearchResult) { return textOf(text); }, nullptr,
            [](SearchResult) { return stampOf(1000.0); }, nullptr,
            [page](SearchResult) { return pageOf(page); }));
    }

    // The text viewer, or the one a formatted viewer shows its stored text in.
    SearchableTextPreview *textViewer() const
    {
        // A text viewer is returned as it is. A formatted viewer shows its stored text in a child
        // SearchableTextPreview, which findChild looks up.
        if (auto *text = qobject_cast<SearchableTextPreview *>(pane.viewer()))
            return text;
        return pane.viewer() ? pane.viewer()->findChild<SearchableTextPreview *>() : nullptr;
    }

    // What the text viewer shows once it has taken its input.
    QString shownText() const
    {
        SearchableTextPreview *viewer = textViewer();
        // Returns a placeholder when there is no viewer. A failing wait then shows "<no text
        // viewer>" in its message, which no viewer text can equal.
        return viewer ? viewer->toPlainText() : QStringLiteral("<no text viewer>");
    }

    // Members are built in declaration order, and each one needs those above it: caches needs
    // cacheFolder, preferences needs folder, the console needs preferences, the model needs the
    // console, and the pane needs the model and the console. They are destroyed in reverse, so the
    // pane goes first.
    TemporaryFolder folder;
    TemporaryFolder cacheFolder;
    FormattedPreviewCaches caches {cacheFolder.path(), FormattedPreviewCaches::Runs::free, false};
    AppPreferences preferences {folder.filePath("settings.json")};
    DebugConsole console {nullptr, preferences};
    // Every path gets an empty summary, so no real file metadata is read.
    FileMetadataStore store {[](const QString &) { return FileMetadataSummary::empty(); }};
    PreviewPaneModel model {&console, [] {}};
    PreviewPaneView pane {&model, &console};
};

}

TEST(PreviewViewerKindTest, TheFileTypeAloneChoosesTheViewer)
{
    using enum PreviewViewerKind;
    // Letter case of the type never matters. Here sandboxing turns only the presentation types
    // into text. Turning off web pages turns olk15Message into text but keeps docx and wpd on
    // their own viewers. An empty type, "eml" and "pdfx" all fall back to text.
    const struct {
        const char *fileType;
        bool sandboxed;
        PreviewViewerKind viewer;
        // Without web pages, a message file has only its text; a formatted document's
        // preview says why it shows only its text.
        bool webPagesAllowed = true;
    } rows[] = {
        {"pdf", false, pdf},
        {"PDF", false, pdf},
        {"Pdf", true, pdf},
        {"pptx", false, presentation},
        {"PPT", false, presentation},
        {"pptx", true, text},
        {"ppt", true, text},
        {"olk15Message", false, email},
        {"olk15Message", false, text, false},
        {"eml", false, text},
        {"wpd", false, wordPerfect},
        {"WPD", true, wordPerfect},
        {"doc", false, wordDocument},
        {"DOCX", false, wordDocument},
        {"docx", false, wordDocument, false},
        {"wpd", false, wordPerfect, false},
        {"rtf", false, text},
        {"txt", false, text},
        {"md", false, text},
        {"", false, text},
        {"pdfx", false, text},
    };
    // The streamed text names the failing row: its type and whether it was sandboxed or without
    // pages.
    for (const auto &row : rows)
        EXPECT_EQ(PreviewViewerKinds::forFileType(QString::fromLatin1(row.fileType), row.sandboxed,
                                                  row.webPagesAllowed),
                  row.viewer)
            << row.fileType << (row.sandboxed ? " sandboxed" : "") << (row.webPagesAllowed ? "" : " without pages");
}

TEST(PreviewPaneFallbackTextTest, TheTextViewersShowTheSnippetWhileLoadingThenTheLoadedText)
{
    // While loading, the snippet wins if it has any character, else "Loading preview..." is shown,
    // even when stored text exists. After loading: the stored text, else the snippet, else "No
    // preview available". For example, {false, "", "the passage"} shows "the passage".
    const struct {
        bool isLoading;
        const char *previewText;
        const char *snippet;
        const char *shown;
    } rows[] = {
        {true, "", "the passage", "the passage"},
        {true, "", "", "Loading preview..."},
        {true, "stored text", "the passage", "the passage"},
        {true, "stored text", "", "Loading preview..."},
        {false, "stored text", "the passage", "stored text"},
        {false, "stored text", "", "stored text"},
        {false, "", "the passage", "the passage"},
        {false, "", "", "No preview available"},
        // Not empty means a character, white space included.
        {false, " ", "the passage", " "},
        {true, "", " ", " "},
    };
    for (const auto &row : rows) {
        SearchResult result;
        result.snippet = QString::fromUtf8(row.snippet);
        EXPECT_EQ(PreviewPaneView::previewFallbackText(result, row.isLoading, QString::fromUtf8(row.previewText)),
                  QString::fromUtf8(row.shown))
            << row.isLoading << " '" << row.previewText << "' '" << row.snippet << "'";
    }
}

TEST_F(PreviewPaneViewTest, WithoutASelectionThePaneShowsTheEmptyStateAndNoViewer)
{
    EXPECT_TRUE(pane.showsEmptyState());
    // Kept across the selections below, so the test can check the same empty-state widget being
    // hidden and then shown again.
    auto *emptyState = pane.findChild<DesktopEmptyStateView *>();
    ASSERT_NE(emptyState, nullptr);
    EXPECT_TRUE(emptyState->isVisible());
    EXPECT_EQ(emptyState->title(), "Select a result to preview");
    EXPECT_EQ(emptyState->subtitle(),
              "Choose a file to read its preview, see matching passages, and find text inside it.");
    EXPECT_EQ(pane.viewer(), nullptr);
    EXPECT_EQ(pane.viewerKind(), std::nullopt);
    EXPECT_FALSE(pane.showsHeader());
    EXPECT_FALSE(pane.showsExcerpt());
    EXPECT_TRUE(pane.footer()->isVisible());
    EXPECT_FALSE(pane.footer()->hasResult());
    // The empty state stands above the footer.
    EXPECT_LE(emptyState->geometry().bottom(), pane.footer()->geometry().top());

    // The query is set before selecting, because the excerpt needs both a non-blank query and a
    // snippet.
    pane.setSearchQuery(QStringLiteral("lease"));
    select(fileResult(1, "a.txt", "the lease"), QStringLiteral("the whole lease"));
    EXPECT_FALSE(pane.showsEmptyState());
    EXPECT_FALSE(emptyState->isVisible());
    EXPECT_NE(textViewer(), nullptr);
    EXPECT_TRUE(pane.showsHeader());
    EXPECT_TRUE(pane.showsExcerpt());
    EXPECT_TRUE(pane.footer()->hasResult());

    // Clearing goes through the same load path. The pane drops its viewer and header, and the
    // footer stays visible but empty.
    select(std::nullopt);
    EXPECT_TRUE(pane.showsEmptyState());
    EXPECT_TRUE(emptyState->isVisible());
    EXPECT_EQ(pane.viewer(), nullptr);
    EXPECT_FALSE(pane.showsHeader());
    EXPECT_FALSE(pane.showsExcerpt());
    EXPECT_TRUE(pane.footer()->isVisible());
    EXPECT_FALSE(pane.footer()->hasResult());
}

TEST_F(PreviewPaneViewTest, TheExcerptShowsForASearchThatIsNotBlankAndASnippet)
{
    const struct {
        const char *searchQuery;
        const char *snippet;
        bool shown;
    } rows[] = {
        {"lease", "the lease ends", true},
        {"lease", "", false},
        {"", "the lease ends", false},
        {"   ", "the lease ends", false},
        {"\n\t", "the lease ends", false},
        {"lease", " ", true},
    };
    // Each row selects a new result with a fresh id and file.
    qint64 id = 0;
    for (const auto &row : rows) {
        pane.setSearchQuery(QString::fromUtf8(row.searchQuery));
        select(fileResult(++id, QStringLiteral("f.txt"), QString::fromUtf8(row.snippet)));
        // Only whitespace in the query hides the excerpt, but a snippet of one space still counts.
        EXPECT_EQ(pane.showsExcerpt(), row.shown) << "'" << row.searchQuery << "' '" << row.snippet << "'";
        EXPECT_TRUE(pane.showsHeader());
    }
}

TEST_F(PreviewPaneViewTest, TheFooterAndThePaneShareOneZoomLevel)
{
    QList<double> announced;
    // Records every zoomLevelChanged emission, to count how many times a change is announced.
    QObject::connect(&pane, &PreviewPaneView::zoomLevelChanged, [&](double level) { announced.append(level); });
    select(fileResult(1, "a.txt"), QStringLiteral("text"));
    pane.setZoomLevel(1.2);
    EXPECT_DOUBLE_EQ(pane.footer()->zoomLevel(), 1.2);
    pane.footer()->setZoomLevel(2.5);
    EXPECT_DOUBLE_EQ(pane.zoomLevel(), 2.5);
    EXPECT_DOUBLE_EQ(textViewer()->magnification(), 2.5);
    // Exactly two announcements, one for each change. A change made from either the pane or the
    // footer reaches the other side and the viewer without being announced a second time.
    EXPECT_EQ(announced, (QList<double> {1.2, 2.5}));
}

TEST_F(PreviewPaneViewTest, EachFileTypeGetsItsViewerAndTheTextBasedOnesShowTheStoredText)
{
    using enum PreviewViewerKind;
    const struct {
        const char *name;
        PreviewViewerKind viewer;
        const char *viewerClass;
    } rows[] = {
        {"notes.txt", text, "SearchableTextPreview"},
        {"Notes.MD", text, "SearchableTextPreview"},
        {"letter.rtf", text, "SearchableTextPreview"},
        {"deck.pptx", presentation, "PresentationPreviewView"},
        {"memo.wpd", wordPerfect, "WordPerfectPreviewView"},
        {"brief.docx", wordDocument, "WordDocumentPreviewView"},
        {"brief.DOC", wordDocument, "WordDocumentPreviewView"},
    };
    qint64 id = 0;
    for (const auto &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        // The stored text includes the file name, so a wait cannot be satisfied by text left over
        // from the previous row.
        select(fileResult(++id, name, QStringLiteral("snippet")), QStringLiteral("stored text of ") + name);
        EXPECT_EQ(pane.viewerKind(), row.viewer) << row.name;
        ASSERT_NE(pane.viewer(), nullptr) << row.name;
        EXPECT_STREQ(pane.viewer()->metaObject()->className(), row.viewerClass) << row.name;
        // Where no formatted page can be made, the stored text stands in.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownText() == QStringLiteral("stored text of ") + name; },
                                    generousWaitMs))
            << row.name << ": " << shownText().toStdString();
    }
    // No text is given. Only the viewer kind and class are checked for the message type.
    select(fileResult(++id, QStringLiteral("mail.olk15message")));
    EXPECT_EQ(pane.viewerKind(), email);
    EXPECT_NE(qobject_cast<EmailPreviewView *>(pane.viewer()), nullptr);
    // The PDF type is matched in any letter case.
    for (const char *name : {"report.pdf", "REPORT.PDF", "Report.Pdf"}) {
        select(fileResult(++id, QString::fromLatin1(name)));
        EXPECT_EQ(pane.viewerKind(), pdf) << name;
        EXPECT_NE(qobject_cast<SearchablePdfPreview *>(pane.viewer()), nullptr) << name;
    }
}

TEST_F(PreviewPaneViewTest, TheFormattedViewersLinesReachTheConsoleUnderTheirPrefixAndTheirMatchesTheModel)
{
    // The Word and presentation lines end with the sandbox message. The WordPerfect line is
    // matched on its prefix only.
    const QString noConverter = ConverterUnavailableError::sandboxUnavailable().message();
    const struct {
        const char *name;
        QString line;
    } rows[] = {
        {"brief.docx", QStringLiteral("WORD: Word formatting unavailable: ") + noConverter},
        {"deck.pptx", QStringLiteral("PPT: Presentation formatting unavailable: ") + noConverter},
        {"memo.wpd", QStringLiteral("WPD: WordPerfect formatting unavailable: ")},
    };
    qint64 id = 0;
    for (const auto &row : rows) {
        // Clearing the console and the find query for each row keeps an earlier row's line or
        // matches from satisfying this row's waits.
        console.clear();
        model.clearFindQuery();
        select(fileResult(++id, QString::fromLatin1(row.name)), QStringLiteral("Lease one. Lease two."));
        // The query is set after the load. "lease" matches both "Lease" words regardless of case,
        // so the count is 2, and the first match becomes current as 1.
        model.setFindQuery(QStringLiteral("lease"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The first entry starting with the expected line decides the result, and it must
                // be at info level.
                for (const DebugLogEntry &entry : console.entries()) {
                    if (entry.message.startsWith(row.line))
                        return entry.level == DebugLogLevel::info;
                }
                return false;
            },
            generousWaitMs))
            << row.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.matchCount() == 2 && model.currentMatch() == 1; },
                                    generousWaitMs))
            << row.name << ": " << model.matchCount();
    }
}

TEST_F(PreviewPaneViewTest, WhileTheTextLoadsTheViewerShowsTheSnippetOrLoadingPreview)
{
    const struct {
        const char *snippet;
        const char *whileLoading;
        const char *stored;
        const char *afterwards;
    } rows[] = {
        {"the passage", "the passage", "the stored text", "the stored text"},
        {"", "Loading preview...", "the stored text", "the stored text"},
        {"the passage", "the passage", "", "the passage"},
        {"", "Loading preview...", "", "No preview available"},
    };
    qint64 id = 0;
    for (const auto &row : rows) {
        ++id;
        const SearchResult result = fileResult(id, QStringLiteral("f%1.txt").arg(id), QString::fromUtf8(row.snippet));
        HeldText held;
        held.value = QString::fromUtf8(row.stored);
        // The load is started but not awaited. Its task is held until the gate opens, so the pane
        // can be inspected while the load is still running.
        pane.setResult(result);
        QCoro::Task<void> load =
            model.loadPreview(result, &store, held.function(), nullptr, nullptr, nullptr, nullptr);
        // Waits until the model reports loading and the gate is still closed, which is the state
        // the whileLoading column describes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.isLoading() && !held.gate->isDone(); }, generousWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownText() == QString::fromUtf8(row.whileLoading); }, generousWaitMs))
            << row.snippet << ": " << shownText().toStdString();
        held.release();
        awaitInEventLoop(std::move(load));
        // For example, the row with snippet "the passage" and empty stored text keeps showing the
        // snippet after the load.
        EXPECT_EQ(shownText(), QString::fromUtf8(row.afterwards)) << row.snippet;
    }
}

TEST_F(PreviewPaneViewTest, AViewerLastsWhileTheSameKindServesTheSelection)
{
    const struct {
        const char *first;
        const char *second;
        bool kept;
    } rows[] = {
        {"a.txt", "b.md", true},
        {"a.txt", "b.rtf", true},
        {"a.pdf", "b.PDF", true},
        {"a.pdf", "b.docx", false},
        {"a.docx", "b.doc", true},
        {"a.docx", "b.wpd", false},
        {"a.wpd", "b.WPD", true},
        {"a.olk15message", "b.olk15message", true},
        {"a.olk15message", "b.pptx", false},
        {"a.pptx", "b.ppt", true},
        {"a.pptx", "b.txt", false},
        {"a.txt", "b.olk15message", false},
    };
    qint64 id = 0;
    for (const auto &row : rows) {
        select(fileResult(++id, QString::fromLatin1(row.first)));
        // A QPointer becomes null when its viewer is deleted, so the test can see whether the
        // viewer was replaced.
        const QPointer<QWidget> first = pane.viewer();
        ASSERT_NE(first, nullptr) << row.first;
        select(fileResult(++id, QString::fromLatin1(row.second)));
        EXPECT_EQ(first == pane.viewer(), row.kept) << row.first << " then " << row.second;
        // A replaced viewer is already gone by the time select returns. A kept one is still alive.
        EXPECT_EQ(first.isNull(), !row.kept) << "a replaced viewer goes at once: " << row.first;
    }
}

TEST_F(PreviewPaneViewTest, AnInPlaceRefreshOfTheShownFileBuildsTheViewerAnew)
{
    const SearchResult result = fileResult(1, "a.txt");
    select(result, QStringLiteral("first version"));
    const QPointer<QWidget> first = pane.viewer();
    ASSERT_EQ(shownText(), "first version");

    // A refresh with new text and a new stamp of 2000.0 bumps the refresh token to 1. The viewer
    // is then rebuilt even though the file and its kind are unchanged.
    awaitInEventLoop(model.refreshAfterContentChange(
        result, &store, [](SearchResult) { return textOf(QStringLiteral("second version")); },
        [](SearchResult) { return stampOf(2000.0); }));
    ASSERT_EQ(model.contentRefreshToken(), 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(shownText(), "second version");
}

TEST_F(PreviewPaneViewTest, TheViewerFollowsTheFindQueryNavigationAndZoomAndReportsItsMatchesToTheModel)
{
    select(fileResult(1, "lease.txt"), QStringLiteral("Lease one. Lease two. Lease three."));
    model.setFindQuery(QStringLiteral("lease"));
    // Three "Lease" words, matched regardless of case, give three matches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.matchCount() == 3; }, generousWaitMs)) << model.matchCount();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.currentMatch() == 1; }, generousWaitMs)) << model.currentMatch();
    EXPECT_FALSE(model.previewTextLayerEmpty());

    // Going back from match 1 of 3 wraps around to match 3.
    model.navigate(PreviewNavigationAction::previous);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.currentMatch() == 3; }, generousWaitMs)) << model.currentMatch();
    // The selection keeps the document's own case, not the query's.
    EXPECT_EQ(textViewer()->textCursor().selectedText(), "Lease");

    pane.setZoomLevel(2.0);
    EXPECT_DOUBLE_EQ(textViewer()->magnification(), 2.0);
    // A stored level out of range stays as it is for the controls; the viewer clamps it.
    pane.setZoomLevel(5.0);
    EXPECT_DOUBLE_EQ(pane.zoomLevel(), 5.0);
    EXPECT_DOUBLE_EQ(textViewer()->magnification(), 3.0);
}

TEST_F(PreviewPaneViewTest, APassageReportCountsOnlyForTheResultTheModelShows)
{
    const SearchResult earlier = fileResult(1, "earlier.pdf", QStringLiteral("earlier passage"));
    const SearchResult shown = fileResult(2, "shown.pdf", QStringLiteral("indexed passage"));
    const struct {
        const char *name;
        // The reference binds to locals declared above the array, which outlive it.
        const SearchResult &reportedFor;
        std::optional<qint64> page;
        const char *passage;
        std::optional<qint64> passagePage;
        const char *locatedPassage;
    } rows[] = {
        {"the viewer's page for its passage", shown, 3, "another passage", 3, "another passage"},
        {"no page for its passage", shown, std::nullopt, "another passage", std::nullopt, "another passage"},
        {"the index's page wins for the index's passage", shown, 3, "indexed passage", 7, "indexed passage"},
        {"a late report for the earlier selection", earlier, 3, "earlier passage", 7, "indexed passage"},
    };
    for (const auto &row : rows) {
        // Selecting the earlier result and then the shown one on every row resets the model to
        // page 7 with "indexed passage". It also makes "earlier" a stale selection.
        select(earlier);
        select(shown, QString(), IndexedPagePreview {7, std::nullopt, std::nullopt});
        ASSERT_EQ(model.passagePage(), 7);
        ASSERT_EQ(model.locatedPassage(), "indexed passage");
        // A report for the shown result with a new passage replaces both the page and the passage,
        // even with no page. A report of the index's own passage keeps page 7. A report for the
        // earlier result changes nothing.
        pane.reportPassageLocation(row.reportedFor, row.page, QString::fromUtf8(row.passage));
        EXPECT_EQ(model.passagePage(), row.passagePage) << row.name;
        EXPECT_EQ(model.locatedPassage(), QString::fromUtf8(row.locatedPassage)) << row.name;
    }
}

TEST_F(PreviewPaneViewTest, APassageReportAfterTheSelectionWasClearedChangesNothing)
{
    const SearchResult result = fileResult(1, "a.pdf", QStringLiteral("passage"));
    select(result, QString(), IndexedPagePreview {4, std::nullopt, std::nullopt});
    select(std::nullopt);
    // The result is no longer selected, so its late report is dropped and the model keeps no page
    // or passage.
    pane.reportPassageLocation(result, 9, QStringLiteral("passage"));
    EXPECT_EQ(model.passagePage(), std::nullopt);
    EXPECT_EQ(model.locatedPassage(), QString());
}

TEST_F(PreviewPaneViewTest, ThePDFViewerFindsThePageOfTheExcerptEvenForASearchOfSpaces)
{
    const struct {
        const char *searchQuery;
        std::optional<qint64> passagePage;
    } rows[] = {
        {"summons", 2},
        {"   ", 2},
        {"", std::nullopt},
    };
    qint64 id = 0;
    for (const auto &row : rows) {
        SearchResult result;
        result.id = ++id;
        result.fileName = QStringLiteral("pages-%1.pdf").arg(id);
        result.path = folder.filePath(result.fileName);
        // Each row copies the fixture under a new name, so every row loads a new file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/text-pages.pdf"), result.path));
        result.fileType = QStringLiteral("pdf");
        result.snippet = QStringLiteral("The answer is due within twenty-one days after service of the summons");
        pane.setSearchQuery(QString::fromLatin1(row.searchQuery));
        select(result);
        auto *viewer = qobject_cast<SearchablePdfPreview *>(pane.viewer());
        ASSERT_NE(viewer, nullptr);
        // Passage checks make sense only after the document is open and its page texts have been
        // read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->hasDocument() && !viewer->isReadingTexts(); },
                                    generousWaitMs));
        // A query of spaces still locates the snippet on page 2. Only an empty query leaves the
        // page unknown.
        if (row.passagePage) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return model.passagePage() == row.passagePage; }, generousWaitMs))
                << "'" << row.searchQuery << "'";
            EXPECT_EQ(model.locatedPassage(), result.snippet);
        } else {
            // Gives pending events one turn, so a page report that is already queued would show up
            // before the check.
            QTest::qWait(0);
            EXPECT_EQ(model.passagePage(), std::nullopt);
        }
        EXPECT_EQ(pane.excerpt()->passageButtonPage(), row.passagePage) << "'" << row.searchQuery << "'";
    }
}

// Loading the shown PDF again keeps its viewer, but the load forgot the passage's page: the
// viewer reports it again, or "Go to page" would stay away.
TEST_F(PreviewPaneViewTest, ThePassagesPageComesBackWhenTheShownPDFIsLoadedAgain)
{
    SearchResult result;
    result.id = 1;
    result.fileName = QStringLiteral("pages.pdf");
    result.path = folder.filePath(result.fileName);
    ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/text-pages.pdf"), result.path));
    result.fileType = QStringLiteral("pdf");
    result.snippet = QStringLiteral("The answer is due within twenty-one days after service of the summons");
    pane.setSearchQuery(QStringLiteral("summons"));
    select(result);
    const QPointer<QWidget> viewer = pane.viewer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.passagePage() == 2; }, generousWaitMs));

    // The same result again keeps the viewer, so the viewer, not a new build, must report page 2
    // again.
    select(result);
    ASSERT_EQ(pane.viewer(), viewer.data());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.passagePage() == 2; }, generousWaitMs));
    EXPECT_EQ(pane.excerpt()->passageButtonPage(), 2);
}

TEST_F(PreviewPaneViewTest, ThePDFViewersMatchesAndItsLinesReachTheModelAndTheConsole)
{
    const struct {
        const char *fixture;
        qint64 matches;
        bool textLayerEmpty;
    } rows[] = {
        {"text-pages.pdf", 1, false},
        {"image-pages.pdf", 0, true},
    };
    qint64 id = 0;
    for (const auto &row : rows) {
        SearchResult result;
        result.id = ++id;
        // The fixture is opened where it lies. No copy is made, since nothing here writes to it.
        result.path = QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/") + QString::fromLatin1(row.fixture);
        result.fileName = QString::fromLatin1(row.fixture);
        result.fileType = QStringLiteral("pdf");
        console.clear();
        select(result);
        model.setFindQuery(QStringLiteral("lease"));
        auto *viewer = qobject_cast<SearchablePdfPreview *>(pane.viewer());
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The text fixture has one "lease". The image fixture has no text layer, so it
                // gives no matches and reports its text layer as empty.
                return !viewer->isReadingTexts() && !viewer->isSearching() && model.matchCount() == row.matches
                       && model.previewTextLayerEmpty() == row.textLayerEmpty;
            },
            generousWaitMs))
            << row.fixture << ": " << model.matchCount() << " matches, text layer empty "
            << model.previewTextLayerEmpty();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const DebugLogEntry &entry : console.entries()) {
                    if (entry.message.startsWith(QStringLiteral("PDF: Document loaded")))
                        return entry.level == DebugLogLevel::info;
                }
                return false;
            },
            generousWaitMs))
            << row.fixture;
        // Clears the query, so the next row's match count starts fresh.
        model.clearFindQuery();
    }
}
