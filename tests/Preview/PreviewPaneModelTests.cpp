/*
 * Tests how PreviewPaneModel loads, refreshes and publishes a preview, using hand-driven providers
 * in place of the real text, mail, index-stamp, notes and indexed-page sources. The fixture passes
 * a Provider's function() into loadPreview or refreshAfterContentChange. Every call is logged by
 * name in the shared calls list, so a test can check which providers a load asked and in what
 * order. A held Provider parks each call on a CoroutineWaitList until the test releases it, which
 * lets a test overlap, supersede or cancel loads at a chosen wait. CountingReads counts the
 * metadata reads the FileMetadataStore makes and stamps that count into each title.
 */
#include "App/Preview/FileMetadataExecutor.h"
#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewPaneModel.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationSource.h"
#include "Support/CoroutineWaitList.h"
#include "Support/DebugConsole.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// A provider the test answers: every call is noted by name in the shared call list, and
// answers at once with its value, or, while held, waits until the test releases it.
template<typename T>
class Provider {
public:
    // calls is kept by reference, so it must outlive the provider. In the fixture every provider
    // shares one list declared before them.
    Provider(const char *name, QStringList &calls, T value = T())
        : m_name(QString::fromLatin1(name))
        , m_calls(calls)
        , m_value(std::move(value))
    {
    }
    // Lets every call still waiting end, so that no load is left suspended.
    ~Provider() { releaseAll(); }

    std::function<QCoro::Task<T>(SearchResult)> function()
    {
        // The lambda captures this, so the provider must outlive every task made from it. In the
        // fixture both live until teardown.
        return [this](SearchResult result) { return call(std::move(result)); };
    }

    void setValue(T value) { m_value = std::move(value); }
    void hold() { m_holding = true; }
    void answerAtOnce() { m_holding = false; }
    int count() const { return m_count; }
    // Entries stay in m_pending after they finish, so only gates that are not yet done count as
    // waiting.
    qsizetype waiting() const
    {
        qsizetype pending = 0;
        for (const Pending &call : m_pending)
            pending += call.gate->isDone() ? 0 : 1;
        return pending;
    }
    // Answers the oldest call still waiting with value.
    void release(T value)
    {
        // m_pending is in call order, so the first gate that is not done belongs to the oldest
        // call still waiting.
        for (Pending &call : m_pending) {
            if (!call.gate->isDone()) {
                *call.value = std::move(value);
                call.gate->complete();
                // Running pending events lets the released load go on before the test checks the
                // model.
                QCoreApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no call of " << m_name.toStdString() << " is waiting";
    }
    void releaseAll()
    {
        // Each gate is completed, and a held call that was never released returns the value it
        // copied when it was called.
        for (Pending &call : m_pending)
            call.gate->complete();
        QCoreApplication::processEvents();
    }
    const SearchResult &lastResult() const { return m_lastResult; }

private:
    struct Pending {
        std::shared_ptr<CoroutineWaitList> gate;
        std::shared_ptr<T> value;
    };

    // Records the call, then either answers at once or parks itself on a new gate until release()
    // or releaseAll() completes it.
    QCoro::Task<T> call(SearchResult result)
    {
        m_calls.append(m_name);
        ++m_count;
        m_lastResult = result;
        // A copy: QCoro moves from an lvalue that is co_returned.
        T value = m_value;
        if (!m_holding)
            co_return value;
        // Both the gate and the value are shared pointers. m_pending can reallocate while a call
        // is parked, but the suspended coroutine keeps its own copies of both.
        Pending pending {std::make_shared<CoroutineWaitList>(), std::make_shared<T>(m_value)};
        m_pending.push_back(pending);
        co_await *pending.gate;
        // Returns the value stored by release(), or else the copy of m_value taken when the call
        // was made.
        co_return *pending.value;
    }

    QString m_name;
    QStringList &m_calls;
    T m_value;
    bool m_holding = false;
    int m_count = 0;
    SearchResult m_lastResult;
    // Grows by one for each held call and is never pruned.
    std::vector<Pending> m_pending;
};

// Metadata reads that count themselves and name the read they were in the title.
struct CountingReads {
    // The counter is a shared pointer, so every copy of the read lambda and the test share one
    // count.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    std::optional<qint64> pageCount;

    FileMetadataStore::SummaryRead read() const
    {
        return [count = count, pages = pageCount](const QString &path) {
            FileMetadataSummary summary;
            // The count is increased before it is used, so the first read of "/…/a.txt" gives the
            // title "a.txt#1" and the next read of any file gives "#2".
            summary.title = path.section(u'/', -1) + u'#' + QString::number(++*count);
            summary.pageCount = pages;
            return summary;
        };
    }
};

class PreviewPaneModelTest : public ::testing::Test {
protected:
    // Releases every held provider before the metadata executor shuts down, so no load is left
    // suspended when the model and the providers are destroyed after this body.
    ~PreviewPaneModelTest() override
    {
        text.releaseAll();
        mail.releaseAll();
        stamp.releaseAll();
        notes.releaseAll();
        page.releaseAll();
        FileMetadataExecutor::shutdownShared();
        QCoreApplication::processEvents();
    }

    SearchResult fileResult(qint64 id, const QString &name, const QString &fileType)
    {
        SearchResult result;
        result.id = id;
        result.fileName = name;
        result.path = folder.filePath(name);
        // The file is written only if it is missing, so a fixture file already copied under the
        // same name keeps its real contents.
        if (!QFile::exists(result.path))
            folder.write(name, "contents of " + name.toUtf8());
        result.fileType = fileType;
        result.snippet = QStringLiteral("snippet of ") + name;
        return result;
    }

    SearchResult mailResult(qint64 id)
    {
        SearchResult result;
        // The id is negative for mail results, which keeps it apart from the positive ids that the
        // file results in these tests use.
        result.id = -id;
        result.fileName = QStringLiteral("Lunch");
        result.path = QStringLiteral("mail://message/%1").arg(id);
        result.fileType = QStringLiteral("eml");
        result.sourceType = SearchSourceType::email;
        result.snippet = QStringLiteral("see you at noon");
        return result;
    }

    QCoro::Task<void> load(std::optional<SearchResult> result, CancellationToken token = CancellationToken())
    {
        // Passes all five providers and the fixture's store, so each test can script any of them.
        return model.loadPreview(std::move(result), &store, text.function(), mail.function(), stamp.function(),
                                 notes.function(), page.function(), token);
    }

    QCoro::Task<void> refresh(const SearchResult &result)
    {
        // A content refresh is given only the text and stamp providers.
        return model.refreshAfterContentChange(result, &store, text.function(), stamp.function());
    }

    QStringList logLines() const
    {
        QStringList lines;
        for (const DebugLogEntry &entry : console.entries())
            lines.append(entry.message);
        return lines;
    }

    // Members are built in the order they are declared: the preferences file lives in the
    // temporary folder, the console needs the preferences, the store needs the reads, and the
    // model needs the console.
    TemporaryFolder folder;
    AppPreferences preferences {folder.filePath("settings.json")};
    DebugConsole console {nullptr, preferences};
    QStringList calls;
    Provider<QString> text {"text", calls, QStringLiteral("the stored text")};
    Provider<std::optional<MailMessage>> mail {"mail", calls};
    Provider<std::optional<double>> stamp {"stamp", calls, 1000.0};
    Provider<std::optional<QString>> notes {"notes", calls, QStringLiteral("stored notes")};
    Provider<IndexedPagePreview> page {"page", calls};
    CountingReads reads;
    FileMetadataStore store {reads.read()};
    int activityMarks = 0;
    // The model's activity callback only counts how many times it is called, for the tests that
    // check activity marks.
    PreviewPaneModel model {&console, [this] { ++activityMarks; }};
};

}

TEST_F(PreviewPaneModelTest, LoadingNothingResetsThePaneWithoutAskingAnyone)
{
    // A file is loaded and a find query and match state are set first, so that loading nothing has
    // something to clear.
    awaitInEventLoop(load(fileResult(1, "a.txt", "txt")));
    model.setFindQuery(QStringLiteral("mine"));
    model.updateMatchState(4, 2, true);
    calls.clear();
    const int readsBefore = *reads.count;

    // With nothing to show, no provider is asked and no metadata is read. The typed find query
    // stays, but the match state is reset.
    awaitInEventLoop(load(std::nullopt));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString();
    EXPECT_EQ(*reads.count, readsBefore);
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.previewText(), QString());
    EXPECT_EQ(model.metadata(), FileMetadataSummary::empty());
    EXPECT_EQ(model.extractionNotes(), std::nullopt);
    EXPECT_EQ(model.slideCount(), std::nullopt);
    EXPECT_EQ(model.mailMessage(), std::nullopt);
    EXPECT_EQ(model.activeLoadID(), std::nullopt);
    EXPECT_EQ(model.findQuery(), QStringLiteral("mine"));
    EXPECT_TRUE(model.findQueryIsUserCustomized());
    // No viewer is left to report on the matches of the file that went.
    EXPECT_EQ(model.matchCount(), 0);
    EXPECT_EQ(model.currentMatch(), 0);
    EXPECT_FALSE(model.previewTextLayerEmpty());
}

TEST_F(PreviewPaneModelTest, FileLoadAsksTheProvidersInOrderAndPublishesWhatTheyGave)
{
    page.setValue(IndexedPagePreview {3, QStringLiteral("2 of 4 pages searchable"), QStringLiteral("page note")});
    const SearchResult result = fileResult(1, "a.txt", "txt");
    awaitInEventLoop(load(result));
    // A file load asks stamp, notes, page and text in that order. The "#1" in the title shows that
    // the metadata was read once.
    EXPECT_EQ(calls, (QStringList {"stamp", "notes", "page", "text"}));
    EXPECT_EQ(model.previewText(), QStringLiteral("the stored text"));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.metadata().title, QStringLiteral("a.txt#1"));
    // The indexed page's note stands only for PDFs and images.
    EXPECT_EQ(model.extractionNotes(), QStringLiteral("stored notes"));
    EXPECT_EQ(model.indexedPassagePage(), 3);
    EXPECT_EQ(model.pageCoverage(), QStringLiteral("2 of 4 pages searchable"));
    EXPECT_EQ(model.indexedExcerpt(), result.snippet);
    EXPECT_EQ(model.passagePage(), 3);
    EXPECT_EQ(model.locatedPassage(), result.snippet);
    EXPECT_EQ(model.activeLoadID(), 1);
}

TEST_F(PreviewPaneModelTest, OnlyAChangeOfResultMarksActivity)
{
    const SearchResult a = fileResult(1, "a.txt", "txt");
    const SearchResult b = fileResult(2, "b.txt", "txt");
    const struct {
        std::optional<SearchResult> result;
        int marks;
    } steps[] = {{a, 1}, {a, 1}, {b, 2}, {std::nullopt, 3}, {std::nullopt, 3}, {a, 4}};
    for (const auto &step : steps) {
        awaitInEventLoop(load(step.result));
        EXPECT_EQ(activityMarks, step.marks) << (step.result ? step.result->id : 0);
    }
}

TEST_F(PreviewPaneModelTest, SupersededLoadPublishesNothingMore)
{
    const SearchResult first = fileResult(1, "a.txt", "txt");
    const SearchResult second = fileResult(2, "b.txt", "txt");
    text.hold();
    // The text provider is held, so this load stops inside its text call until the test releases
    // it.
    auto firstLoad = load(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.waiting() == 1; }, 60'000));
    EXPECT_TRUE(model.isLoading());

    auto secondLoad = load(second);
    // A waiting count of two means both loads are parked in the text call, with the first already
    // superseded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.waiting() == 2; }, 60'000));
    // The spies are made only now, so they count just what follows the release of the first load.
    QSignalSpy loading(&model, &PreviewPaneModel::isLoadingChanged);
    QSignalSpy shown(&model, &PreviewPaneModel::previewTextChanged);
    text.release(QStringLiteral("text of the first"));
    awaitInEventLoop(std::move(firstLoad));
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(shown.count(), 0);
    // Releasing the stale load emits nothing and changes nothing, and the pane stays loading for
    // the second load.
    EXPECT_TRUE(model.isLoading());

    text.release(QStringLiteral("text of the second"));
    awaitInEventLoop(std::move(secondLoad));
    EXPECT_EQ(model.previewText(), QStringLiteral("text of the second"));
    EXPECT_FALSE(model.isLoading());
}

TEST_F(PreviewPaneModelTest, StaleOrCancelledLoadStopsAtItsNextWait)
{
    const SearchResult first = fileResult(1, "a.txt", "txt");
    const struct {
        const char *name;
        bool cancel;
    } cases[] = {{"superseded", false}, {"cancelled", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty pane, so the first result counts as a new load both
        // times.
        awaitInEventLoop(load(std::nullopt));
        calls.clear();
        stamp.hold();
        CancellationSource source;
        auto stale = load(first, source.token());
        ASSERT_TRUE(QTest::qWaitFor([&] { return stamp.waiting() == 1; }, 60'000));
        if (c.cancel)
            source.cancel();
        else
            awaitInEventLoop(load(std::nullopt));
        stamp.release(5.0);
        awaitInEventLoop(std::move(stale));
        // Only the stamp was asked: the stale load stopped at its next wait and did not go on to
        // notes, page or text.
        EXPECT_EQ(calls, (QStringList {"stamp"}));
        EXPECT_EQ(model.metadata(), FileMetadataSummary::empty());
        EXPECT_EQ(model.extractionNotes(), std::nullopt);
        // Restores immediate answers for the next case.
        stamp.answerAtOnce();
    }
}

TEST_F(PreviewPaneModelTest, MailResultShowsItsMessageAndNeverAsksForFileFacts)
{
    MailMessage message;
    message.subject = QStringLiteral("Lunch");
    const struct {
        const char *name;
        bool withMailProvider;
        std::optional<MailMessage> expected;
    } cases[] = {{"with a mail provider", true, message}, {"without one", false, std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        mail.setValue(message);
        // Different ids give a distinct result in each case.
        const SearchResult result = mailResult(c.withMailProvider ? 4 : 5);
        const PreviewPaneModel::MailMessageProvider mailProvider =
            c.withMailProvider ? mail.function() : PreviewPaneModel::MailMessageProvider();
        awaitInEventLoop(model.loadPreview(result, &store, text.function(), mailProvider, stamp.function(),
                                           notes.function(), page.function(), CancellationToken()));
        EXPECT_EQ(calls, c.withMailProvider ? (QStringList {"mail", "text"}) : (QStringList {"text"}));
        FileMetadataSummary expectedMetadata;
        expectedMetadata.kind = QStringLiteral("Email Message");
        // A mail result's metadata carries only its kind, and the read count checked at the end
        // shows the store is never read for mail.
        EXPECT_EQ(model.metadata(), expectedMetadata);
        EXPECT_EQ(model.slideCount(), std::nullopt);
        EXPECT_EQ(model.mailMessage(), c.expected);
        EXPECT_EQ(model.previewText(), QStringLiteral("the stored text"));
        EXPECT_FALSE(model.isLoading());

        awaitInEventLoop(refresh(result));
        awaitInEventLoop(model.refreshIndexedPage(result, page.function()));
        // Neither kind of refresh asks the stamp or page provider for a mail result.
        EXPECT_EQ(calls.count(QStringLiteral("stamp")) + calls.count(QStringLiteral("page")), 0);
    }
    EXPECT_EQ(*reads.count, 0);
}

TEST_F(PreviewPaneModelTest, PDFNeverAsksForTextAndCompletesItsPageCount)
{
    QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/text-pages.pdf"), folder.filePath("two.pdf"));
    const struct {
        const char *name;
        std::optional<qint64> summaryPages;
        std::optional<qint64> expected;
    } cases[] = {{"count from the summary", 9, 9}, {"count from the file", std::nullopt, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Each case uses its own store, so the page count in the summary can differ between cases.
        CountingReads caseReads;
        caseReads.pageCount = c.summaryPages;
        FileMetadataStore caseStore(caseReads.read());
        const SearchResult result = fileResult(7, "two.pdf", "PDF");
        QSignalSpy loading(&model, &PreviewPaneModel::isLoadingChanged);
        awaitInEventLoop(model.loadPreview(result, &caseStore, text.function(), mail.function(), stamp.function(),
                                           notes.function(), page.function(), CancellationToken()));
        EXPECT_EQ(text.count(), 0);
        // For a PDF the text provider is never called, and the snippet is shown as the preview
        // text.
        EXPECT_EQ(calls, (QStringList {"stamp", "notes", "page"}));
        EXPECT_EQ(model.previewText(), result.snippet);
        // When the summary has no page count it is filled in from the file itself, which is the
        // two-page fixture here.
        EXPECT_EQ(model.metadata().pageCount, c.expected);
        EXPECT_FALSE(model.isLoading());
        // Two changes: loading switches on and then off again.
        EXPECT_EQ(loading.count(), 2);
        // Clears the pane so that the next case, which uses the same id, starts as a new load.
        awaitInEventLoop(load(std::nullopt));
    }
}

TEST_F(PreviewPaneModelTest, PresentationGetsItsSlideCount)
{
    QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pptx/deck.pptx"), folder.filePath("deck.pptx"));
    awaitInEventLoop(load(fileResult(3, "deck.pptx", "pptx")));
    EXPECT_EQ(model.slideCount(), 3);
}

TEST_F(PreviewPaneModelTest, IndexedPageRefreshAppliesToTheActiveResultOnly)
{
    const IndexedPagePreview withoutPage {std::nullopt, QStringLiteral("all pages searchable"), std::nullopt};
    const IndexedPagePreview withPage {5, QStringLiteral("1 of 9 pages searchable"), QStringLiteral("OCR note")};
    const struct {
        const char *name;
        QString fileName;
        QString fileType;
        IndexedPagePreview preview;
        std::optional<QString> notes;
        std::optional<qint64> passagePage;
    } cases[] = {
        {"DOCX ignores the note", "a.docx", "docx", withPage, QStringLiteral("stored notes"), 5},
        {"PNG takes the note", "b.png", "PNG", withPage, QStringLiteral("OCR note"), 5},
        {"PNG takes an absent note", "c.png", "png", withoutPage, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each load starts with an empty indexed page, so any page or coverage seen afterwards
        // comes from the refresh.
        page.setValue(IndexedPagePreview {});
        const SearchResult result = fileResult(11, c.fileName, c.fileType);
        awaitInEventLoop(load(result));
        page.setValue(c.preview);
        awaitInEventLoop(model.refreshIndexedPage(result, page.function()));
        EXPECT_EQ(model.extractionNotes(), c.notes);
        EXPECT_EQ(model.pageCoverage(), c.preview.coverage);
        EXPECT_EQ(model.indexedExcerpt(), result.snippet);
        EXPECT_EQ(model.indexedPassagePage(), c.preview.page);
        EXPECT_EQ(model.passagePage(), c.passagePage);
    }

    // A report for a page the viewer found stays when the index knows no page.
    const SearchResult shown = fileResult(12, "d.pdf", "pdf");
    awaitInEventLoop(load(shown));
    model.setLocatedPassage(4, QStringLiteral("found by the viewer"));
    page.setValue(withoutPage);
    awaitInEventLoop(model.refreshIndexedPage(shown, page.function()));
    // The indexed page is absent here, so the page and passage located by the viewer are kept.
    EXPECT_EQ(model.passagePage(), 4);
    EXPECT_EQ(model.locatedPassage(), QStringLiteral("found by the viewer"));

    const int asked = page.count();
    // A refresh for a result that is not the active one does not even ask the page provider.
    awaitInEventLoop(model.refreshIndexedPage(fileResult(13, "other.pdf", "pdf"), page.function()));
    EXPECT_EQ(page.count(), asked);
}

TEST_F(PreviewPaneModelTest, InPlaceRefreshFollowsTheIndexStamp)
{
    QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/text-pages.pdf"), folder.filePath("two.pdf"));
    const struct {
        const char *name;
        QString fileName;
        QString fileType;
        double newStamp;
        bool reloads;
    } cases[] = {
        {"equal stamp", "a.txt", "txt", 1000.0, false},
        {"older stamp", "a.txt", "txt", 999.0, false},
        {"newer stamp, text file", "a.txt", "txt", 1001.0, true},
        {"newer stamp, unchanged PDF", "two.pdf", "pdf", 1001.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        stamp.setValue(1000.0);
        text.setValue(QStringLiteral("old text"));
        SearchResult result = fileResult(20, c.fileName, c.fileType);
        awaitInEventLoop(load(result));
        // A reload reads the metadata again, which raises the read number in the title, so
        // comparing whole summaries shows whether a reload happened.
        const FileMetadataSummary before = model.metadata();
        const qint64 token = model.contentRefreshToken();
        const qsizetype lines = console.entries().size();
        const qint64 findVersion = model.commandVersion();

        stamp.setValue(c.newStamp);
        text.setValue(QStringLiteral("new text"));
        // The re-indexed document may carry a new id under the same path.
        result.id = 21;
        awaitInEventLoop(refresh(result));
        EXPECT_EQ(model.contentRefreshToken(), token + (c.reloads ? 1 : 0));
        EXPECT_EQ(model.metadata() != before, c.reloads);
        EXPECT_EQ(console.entries().size() - lines, c.reloads ? 1 : 0);
        // The active id moves to the new id whenever the stamp is newer, even in the PDF case
        // where nothing is reloaded.
        EXPECT_EQ(model.activeLoadID(), c.newStamp > 1000.0 ? 21 : 20);
        // A refresh never issues a find command.
        EXPECT_EQ(model.commandVersion(), findVersion);
        EXPECT_FALSE(model.isLoading());
        if (c.reloads) {
            EXPECT_EQ(model.previewText(), QStringLiteral("new text"));
            EXPECT_EQ(logLines().last(), QStringLiteral("Preview refreshed in place after re-index: ") + c.fileName);
        }
        // Clears the pane so that the next case's load counts as a fresh result.
        awaitInEventLoop(load(std::nullopt));
    }
}

TEST_F(PreviewPaneModelTest, FindQueryIsSeededUnlessThePersonTypedOne)
{
    QSignalSpy versions(&model, &PreviewPaneModel::commandVersionChanged);
    model.syncFindQuery(QStringLiteral("deposition"), false);
    EXPECT_EQ(model.findQuery(), QStringLiteral("deposition"));
    // Seeding a query that the person has not typed leaves the command version alone when the flag
    // is false.
    EXPECT_EQ(versions.count(), 0);

    model.setFindQuery(QStringLiteral("witness"));
    EXPECT_TRUE(model.findQueryIsUserCustomized());
    EXPECT_EQ(activityMarks, 1);
    // With the flag true, a typed query is kept but a restart command is issued, which raises the
    // version to 1.
    model.syncFindQuery(QStringLiteral("deposition"), true);
    EXPECT_EQ(model.findQuery(), QStringLiteral("witness"));
    EXPECT_EQ(model.commandVersion(), 1);
    EXPECT_EQ(model.navigationAction(), PreviewNavigationAction::restart);

    // A query made only of spaces counts as blank and not as the person's own, so the next sync
    // seeds the query again.
    model.setFindQuery(QStringLiteral("   "));
    EXPECT_FALSE(model.findQueryIsUserCustomized());
    EXPECT_TRUE(model.findQueryIsBlank());
    model.syncFindQuery(QStringLiteral("deposition"), false);
    EXPECT_EQ(model.findQuery(), QStringLiteral("deposition"));

    model.updateMatchState(4, 2, true);
    QSignalSpy queries(&model, &PreviewPaneModel::findQueryChanged);
    QSignalSpy matches(&model, &PreviewPaneModel::matchCountChanged);
    // Syncing the query that is already set emits nothing and keeps the current match count.
    model.syncFindQuery(QStringLiteral("deposition"), false);
    EXPECT_EQ(queries.count(), 0);
    EXPECT_EQ(matches.count(), 0);
    EXPECT_EQ(model.matchCount(), 4);

    // Clearing the query also resets the match state.
    model.clearFindQuery();
    EXPECT_EQ(model.findQuery(), QString());
    EXPECT_EQ(model.matchCount(), 0);
    EXPECT_EQ(model.currentMatch(), 0);
    EXPECT_FALSE(model.previewTextLayerEmpty());
    EXPECT_EQ(activityMarks, 2);
}

TEST_F(PreviewPaneModelTest, MatchStateChangesOnlyWhatDiffers)
{
    QSignalSpy total(&model, &PreviewPaneModel::matchCountChanged);
    QSignalSpy current(&model, &PreviewPaneModel::currentMatchChanged);
    QSignalSpy layer(&model, &PreviewPaneModel::previewTextLayerEmptyChanged);
    const struct {
        qint64 total;
        std::optional<qint64> current;
        bool textLayerEmpty;
        int totalSignals;
        int currentSignals;
        int layerSignals;
    } steps[] = {
        {3, std::nullopt, false, 1, 0, 0},
        {3, std::nullopt, false, 1, 0, 0},
        {3, 1, false, 1, 1, 0},
        {3, 1, false, 1, 1, 0},
        {0, std::nullopt, true, 2, 2, 1},
    };
    for (const auto &step : steps) {
        model.updateMatchState(step.total, step.current, step.textLayerEmpty);
        EXPECT_EQ(model.matchCount(), step.total);
        EXPECT_EQ(model.currentMatch(), step.current.value_or(0));
        EXPECT_EQ(total.count(), step.totalSignals);
        EXPECT_EQ(current.count(), step.currentSignals);
        EXPECT_EQ(layer.count(), step.layerSignals);
    }
}

TEST_F(PreviewPaneModelTest, CommandsCarryGrowingVersions)
{
    model.syncFindQuery(QStringLiteral("deposition"), false);
    // The first log line checked below is the first navigation, so these calls write nothing to
    // the console.
    model.updateMatchState(4, 1, false);
    const PreviewNavigationAction actions[] = {PreviewNavigationAction::next, PreviewNavigationAction::next,
                                               PreviewNavigationAction::previous, PreviewNavigationAction::restart};
    QSignalSpy versions(&model, &PreviewPaneModel::commandVersionChanged);
    qint64 version = model.commandVersion();
    for (PreviewNavigationAction action : actions) {
        model.navigate(action);
        EXPECT_EQ(model.navigationAction(), action);
        // Each navigation raises the command version by one, whichever action it is, and logs the
        // query, match count and version.
        EXPECT_EQ(model.commandVersion(), ++version);
    }
    EXPECT_EQ(versions.count(), 4);
    EXPECT_EQ(logLines().first(), QStringLiteral("Preview nav: next, query='deposition', matches=4, ver=1"));
    EXPECT_EQ(logLines().last(), QStringLiteral("Preview nav: restart, query='deposition', matches=4, ver=4"));

    QSignalSpy passages(&model, &PreviewPaneModel::passageCommandVersionChanged);
    model.goToPassage();
    model.goToPassage();
    // Passage commands have their own version, separate from the navigation version.
    EXPECT_EQ(model.passageCommandVersion(), 2);
    EXPECT_EQ(passages.count(), 2);
    EXPECT_EQ(activityMarks, 2);
}
