/*
 * Drives SearchViewModel in AI mode through SearchViewModelFixture, over five documents dated by
 * fixed Unix times, with the default time zone, locale and AI clock pinned. A request is either
 * typed (setQuery plus the debounce wake) or submitted as Return does. The tests then check the
 * committed rows, the plan summary, highlight and preview terms, progress lines and console lines.
 * ScriptedAIPlanner, optionally wrapped in PlainAIPlanner, replaces the heuristic planner to
 * script quick plans, refinements, availability, failures and a gate that holds refinement open.
 * The cases cover planning stages, refinement, filter retries, stale searches, rolling date
 * windows, mail and malformed requests.
 */
#include "SearchViewModelFixture.h"

#include "ScriptedAIPlanner.h"
#include "Store/MailRowWriter.h"
#include "Store/RawDatabase.h"

#include "App/AI/AISearchPlannerError.h"
#include "Model/FileTypeGroup.h"
#include "Model/MailAccount.h"
#include "Model/MailMessage.h"
#include "Model/QtPrinters.h"
#include "Support/CancellationError.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace {

// Under the fixed clock "last month" is February 2024, and only one PDF about settlement is dated
// inside it.
const QString settlementRequest = QStringLiteral("show me pdfs from last month about settlement");
// Nothing holds all three words; the rules alone find nothing.
const QString fencesRequest = QStringLiteral("documents about Smith dispute over fences");
// The dates in this summary are written in US English for the month before fridayMorning.
const QString lastMonthSummary = QStringLiteral("Local search • types: PDF • dates: Feb 1, 2024 to Feb 29, 2024");

// The model in AI mode over a small index, at Friday morning in New York, in US English:
// what "last month" means and how dates are written are fixed. The planner is the
// heuristic one unless a test puts its own in m_aiPlanner before the model is made.
class SearchViewModelAISearchTest : public SearchViewModelFixture {
protected:
    // Unix seconds for midnight UTC on those days. In New York each falls on the evening before,
    // still inside the same month.
    static constexpr double january10 = 1'704'844'800;
    static constexpr double february10 = 1'707'523'200;
    static constexpr double february12 = 1'707'696'000;

    void SetUp() override
    {
        SearchViewModelFixture::SetUp();
        // createDefault returns a copy that the test owns. It is kept so TearDown can restore it.
        m_previousZone.reset(icu::TimeZone::createDefault());
        // adoptDefault takes ownership of the New York zone.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(u"America/New_York")));
        m_previousLocale = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        // The status is not checked. The US locale fixes how the summary's dates are formatted.
        icu::Locale::setDefault(icu::Locale::getUS(), status);
        // Every stage reads the same moment unless a test installs a moving clock.
        m_aiNow = [] { return fridayMorning; };

        // The offset from baseTime dates this document to February 10, the one PDF inside last
        // month. The draft falls in January.
        addDocument(QStringLiteral("settlement-agreement.pdf"),
                    QStringLiteral("settlement agreement for the Smith matter"), qint64(february10 - baseTime));
        addDocument(QStringLiteral("settlement-draft.pdf"), QStringLiteral("settlement draft"),
                    qint64(january10 - baseTime));
        addDocument(QStringLiteral("settlement-notes.txt"), QStringLiteral("notes on the settlement talks"),
                    qint64(february12 - baseTime));
        // No date offset is passed here, unlike the three settlement documents.
        addDocument(QStringLiteral("smith-boundary.txt"),
                    QStringLiteral("Smith boundary disagreement about the hedge"));
        addDocument(QStringLiteral("lease.docx"), QStringLiteral("lease renewal"), 100);
        // The documents are added first and written to the index together.
        storeDocuments();
    }

    void TearDown() override
    {
        // The base fixture is torn down first. Then the zone goes back to ICU, which takes
        // ownership through release(), and the locale is restored.
        SearchViewModelFixture::TearDown();
        icu::TimeZone::adoptDefault(m_previousZone.release());
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_previousLocale, status);
    }

    // Switches to AI mode and lets the listing of recent documents end.
    void useAI()
    {
        // Switching mode starts a listing of recent documents, and tests compare against that
        // listing.
        model().setMode(SearchMode::ai);
        waitForSearch();
    }

    // Types the request and lets its debounce end.
    void ask(const QString &request)
    {
        model().setQuery(request);
        // The debounce runs on m_wakes rather than a real timer. The assertion requires a wake to
        // have fired.
        ASSERT_TRUE(m_wakes.fire(0.25));
        waitForSearch();
    }

    // Runs the typed request again as Return does: no debounce, and a console line.
    void submit()
    {
        // The "search-submitted" reason is what makes the plan line get logged.
        model().scheduleSearch(QStringLiteral("search-submitted"));
        waitForSearch();
    }

    // Every progress line published from now on.
    QList<SearchProgressState> &recordProgress()
    {
        // The model is the connection's context, and each change appends the newly published
        // state. The returned reference lets a test clear the list while staying connected.
        QObject::connect(&model(), &SearchViewModel::progressStateChanged, &model(),
                         [this] { m_progress.append(model().progressState()); });
        return m_progress;
    }

    std::shared_ptr<ScriptedAIPlanner> useScriptedPlanner()
    {
        auto planner = std::make_shared<ScriptedAIPlanner>();
        m_aiPlanner = planner;
        return planner;
    }

    void storeMail(const QString &subject, const QString &sender, double receivedAt)
    {
        const QString path = m_folder.filePath(QStringLiteral("index.sqlite3"));
        // The account is written once, before the first message that refers to it.
        if (m_writeStore->fetchMailAccounts().isEmpty()) {
            MailAccount account;
            account.id = QStringLiteral("account");
            account.emailAddress = QStringLiteral("anna@example.com");
            account.displayName = QStringLiteral("Anna");
            account.tenantId = QStringLiteral("tenant");
            m_writeStore->upsertMailAccount(account);
        }
        MailMessage message;
        message.accountId = QStringLiteral("account");
        // The subject doubles as the message id, so each subject is a distinct message.
        message.graphMessageId = subject;
        message.subject = subject;
        message.senderAddress = sender + QStringLiteral("@example.com");
        message.senderName = sender;
        message.bodyContent = subject + QStringLiteral(" as discussed");
        message.receivedAt = receivedAt;
        message.folderName = QStringLiteral("Inbox");
        // The message goes straight into the database file, next to the documents.
        MailRowWriter(path).insert(message);
    }

    static SearchProgressState aiLine(const QString &detail, std::optional<double> fraction,
                                      const QString &symbol = QStringLiteral("sparkles"))
    {
        return {QStringLiteral("AI Search"), detail, symbol, fraction};
    }

    std::unique_ptr<icu::TimeZone> m_previousZone;
    icu::Locale m_previousLocale;
    QList<SearchProgressState> m_progress;
};

struct RequestCase {
    const char *request;
    // Empty defaults stand for no rows, an empty summary, no highlight terms and no preview query.
    QStringList rows {};
    QString summary {};
    QStringList highlightTerms {};
    QString previewQuery {};
};

// gtest prints each case by its request.
void PrintTo(const RequestCase &requestCase, std::ostream *out)
{
    *out << requestCase.request;
}

class DesignedRequests : public SearchViewModelAISearchTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(DesignedRequests, CommitTheirRowsWithThePlanLine)
{
    const RequestCase &expected = GetParam();
    const QString request = QString::fromUtf8(expected.request);
    useAI();
    ask(request);

    EXPECT_EQ(shownNames(), expected.rows);
    // The total equals the shown rows, so none of these requests needs more than one page.
    EXPECT_EQ(model().totalResultCount(), expected.rows.size());
    EXPECT_EQ(model().aiPlanSummary(), expected.summary);
    EXPECT_EQ(model().activeHighlightTerms(), expected.highlightTerms);
    EXPECT_EQ(model().previewSearchQuery(), expected.previewQuery);
    EXPECT_EQ(model().committedQuery(), request);
    EXPECT_EQ(model().parseError(), std::nullopt);
    EXPECT_EQ(model().lastResultsCommitReason(), QStringLiteral("query-changed"));
    // A typed request enters the history and logs nothing; Return logs the plan line.
    EXPECT_EQ(model().searchHistory(), QStringList({request}));
    EXPECT_EQ(countLogged(QStringLiteral("AI query '")), 0);
    // Return runs the same request again. It logs one plan line whose counts are the shown and
    // total rows, and it adds no repeat to the history.
    submit();
    EXPECT_EQ(countLogged(QStringLiteral("AI query '") + request + QStringLiteral("' -> ") + expected.summary
                              + QStringLiteral(" returned %1 of %1 results").arg(expected.rows.size()),
                          DebugLogLevel::info),
              1);
    EXPECT_EQ(model().searchHistory(), QStringList({request}));
    EXPECT_FALSE(model().isSearching());
    EXPECT_TRUE(model().progressState().isIdle());
}

INSTANTIATE_TEST_SUITE_P(
    AIMode, DesignedRequests,
    ::testing::Values(
        RequestCase {.request = "show me pdfs from last month about settlement",
                     .rows = {QStringLiteral("settlement-agreement.pdf")},
                     .summary = lastMonthSummary,
                     .highlightTerms = {QStringLiteral("settlement")},
                     .previewQuery = QStringLiteral("\"settlement\"")},
        // No term at all: the newest documents under the request's filters answer.
        RequestCase {.request = "pdfs from last month",
                     .rows = {QStringLiteral("settlement-agreement.pdf")},
                     .summary = lastMonthSummary,
                     .previewQuery = QString()},
        RequestCase {.request = "settlement documents excluding draft",
                     .rows = {QStringLiteral("settlement-notes.txt"), QStringLiteral("settlement-agreement.pdf")},
                     .summary = QStringLiteral("Local search • Excluding \"draft\""),
                     .highlightTerms = {QStringLiteral("settlement")},
                     .previewQuery = QStringLiteral("\"settlement\"")},
        RequestCase {.request = "settlement excluding pdfs",
                     .rows = {QStringLiteral("settlement-notes.txt")},
                     .summary = QStringLiteral("Local search • Excluding PDF"),
                     .highlightTerms = {QStringLiteral("settlement")},
                     .previewQuery = QStringLiteral("\"settlement\"")},
        // A Boolean query typed in AI mode runs as typed, and the preview uses it whole.
        RequestCase {.request = "settlement AND NOT notes",
                     .rows = {QStringLiteral("settlement-agreement.pdf"), QStringLiteral("settlement-draft.pdf")},
                     .summary = QStringLiteral("Local search"),
                     .highlightTerms = {QStringLiteral("settlement")},
                     .previewQuery = QStringLiteral("settlement AND NOT notes")}));

TEST_F(SearchViewModelAISearchTest, ProgressRunsFromPreparingThroughTheQueryToRanking)
{
    useAI();
    model().setQuery(settlementRequest);
    ASSERT_TRUE(m_wakes.fire(0.25));
    waitForSearch();
    // Recording starts after the typed run, so only the submitted run is captured.
    QList<SearchProgressState> &lines = recordProgress();
    submit();
    // A request with a term goes through three stages with rising fractions and then returns to
    // idle.
    EXPECT_EQ(lines, QList<SearchProgressState>({
                         aiLine(QStringLiteral("Preparing query"), 0.04),
                         aiLine(QStringLiteral("Searching indexed documents (1 of 1)"), 0.25),
                         aiLine(QStringLiteral("Ranking and finalizing results"), 0.75),
                         SearchProgressState::idle(),
                     }));

    // Clearing the list keeps the connection alive.
    lines.clear();
    model().setQuery(QStringLiteral("pdfs from last month"));
    ASSERT_TRUE(m_wakes.fire(0.25));
    waitForSearch();
    // A filter-only request skips the query and ranking stages and only applies the inferred
    // filters.
    EXPECT_EQ(lines, QList<SearchProgressState>({
                         aiLine(QStringLiteral("Preparing query"), 0.04),
                         aiLine(QStringLiteral("Applying inferred filters"), 0.3),
                         SearchProgressState::idle(),
                     }));
}

TEST_F(SearchViewModelAISearchTest, ARequestWithNothingToSearchForSaysSoUnlessFileTypesAreSwitchedOff)
{
    useAI();
    ask(settlementRequest);
    const QList<SearchResult> shown = model().results();

    // A request with no search terms commits nothing: the earlier rows and committed query stay,
    // one error is logged, and progress returns to idle.
    ask(QStringLiteral("show me the files"));
    EXPECT_EQ(model().parseError(), AISearchPlannerError::noSearchTerms().message());
    EXPECT_EQ(model().results(), shown);
    EXPECT_EQ(model().committedQuery(), settlementRequest);
    EXPECT_EQ(countLogged(QStringLiteral("AI search error: ") + AISearchPlannerError::noSearchTerms().message(),
                          DebugLogLevel::error),
              1);
    EXPECT_TRUE(model().progressState().isIdle());

    // Switched-off types narrow the search, so the newest documents of the others answer.
    model().setEnabledFileTypes(extensions(FileTypeGroup::documents));
    waitForSearch();
    EXPECT_EQ(model().parseError(), std::nullopt);
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("settlement-agreement.pdf"),
                                         QStringLiteral("settlement-draft.pdf"), QStringLiteral("lease.docx")}));
    EXPECT_EQ(model().aiPlanSummary(), QStringLiteral("Local search"));
}

TEST_F(SearchViewModelAISearchTest, NearInARequestIsAWordOfItNotTheProximityOperator)
{
    // Only this document holds the word "near". The other has "contracts" and "station" without
    // it.
    addDocument(QStringLiteral("station-lease.txt"), QStringLiteral("contracts for the shop near the station"));
    addDocument(QStringLiteral("station-plans.txt"), QStringLiteral("contracts and plans for the station"));
    storeDocuments();
    useAI();
    // A lowercase "near" is searched as a word, so the text without it does not match.
    ask(QStringLiteral("contracts near the station"));
    EXPECT_EQ(model().parseError(), std::nullopt);
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("station-lease.txt")}));
}

TEST_F(SearchViewModelAISearchTest, APlanNoneOfWhoseQueriesParseFailsRatherThanFindingNothing)
{
    const std::shared_ptr<ScriptedAIPlanner> planner = useScriptedPlanner();
    AISearchPlan broken;
    // Neither the primary nor the fallback query of this plan is expected to parse.
    broken.primaryQuery = QStringLiteral("settlement NEAR (talks OR notes)");
    broken.fallbackQueries = {QStringLiteral("settlement AND (")};
    broken.summary = QStringLiteral("Local search");
    planner->quick = broken;
    useAI();
    ask(settlementRequest);
    // This first request must succeed, so the failure below has committed results to keep.
    const QList<SearchResult> shown = model().results();
    ASSERT_FALSE(shown.isEmpty());

    ask(QStringLiteral("pdfs from last month"));
    // When every query of a plan fails to parse, an invalid-response error is reported, and the
    // earlier rows and committed query stay.
    EXPECT_EQ(model().parseError(), AISearchPlannerError::invalidResponse().message());
    EXPECT_EQ(model().results(), shown);
    EXPECT_EQ(model().committedQuery(), settlementRequest);
    EXPECT_EQ(countLogged(QStringLiteral("AI search error: ") + AISearchPlannerError::invalidResponse().message(),
                          DebugLogLevel::error),
              1);
    EXPECT_TRUE(model().progressState().isIdle());
}

TEST_F(SearchViewModelAISearchTest, PagesAndSortsTheFullListWithoutSearchingAgain)
{
    for (int index = 0; index < 600; ++index) {
        // (index * 7) % 600 gives each of the 600 documents a different date offset, because 7
        // shares no factor with 600. For example, index 86 gets 602 % 600 = 2.
        addDocument(QStringLiteral("motion%1.txt").arg(index, 3, 10, QChar(u'0')),
                    QStringLiteral("motion to dismiss number %1").arg(index), (index * 7) % 600);
    }
    storeDocuments();
    useAI();
    ask(QStringLiteral("documents about motion"));
    // One page shows 200 rows, while the total and the facets count all 600.
    ASSERT_EQ(model().results().size(), 200);
    EXPECT_EQ(model().totalResultCount(), 600);
    EXPECT_EQ(model().fileTypeFacetCounts().value(QStringLiteral("TXT")), 600);
    EXPECT_EQ(model().availableFileTypes(), QStringList({QStringLiteral("TXT")}));
    // 600 files is the most one query reads.
    EXPECT_EQ(model().aiPlanSummary(), QStringLiteral("Local search • Candidate limit reached; narrow your request to "
                                                      "see more specific matches."));
    const QList<SearchResult> firstPage = model().results();
    const quint64 generation = model().currentGeneration();

    // Loading more and re-sorting work on the list already fetched, so no search task starts.
    model().loadMoreResults();
    EXPECT_FALSE(model().isLoadingMore());
    EXPECT_FALSE(model().hasSearchTask());
    ASSERT_EQ(model().results().size(), 400);
    EXPECT_EQ(model().results().first(200), firstPage);

    // Sorting by name orders the whole candidate list, so 400 rows run from motion000 to
    // motion399.
    model().setTableSort(ResultSortOrder::name(true));
    EXPECT_FALSE(model().hasSearchTask());
    ASSERT_EQ(model().results().size(), 400);
    EXPECT_EQ(model().results().front().fileName, QStringLiteral("motion000.txt"));
    EXPECT_EQ(model().results().back().fileName, QStringLiteral("motion399.txt"));
    model().setTableSort(ResultSortOrder::relevance());
    EXPECT_EQ(model().results().first(200), firstPage);
    // Back in relevance order, the first page is restored, and the generation is unchanged because
    // no new search ran.
    EXPECT_EQ(model().currentGeneration(), generation);
}

TEST_F(SearchViewModelAISearchTest, AnEmptyQuickPlanIsRefinedWithContextAndRelatedWording)
{
    // No quick plan is scripted, so the quick stage finds nothing and refinement is tried.
    const std::shared_ptr<ScriptedAIPlanner> planner = useScriptedPlanner();
    AISearchPlan refined;
    refined.primaryQuery = QStringLiteral("boundary");
    refined.highlightTerms = {QStringLiteral("boundary")};
    refined.summary = QStringLiteral("Local model • Related wording");
    planner->refined = refined;
    useAI();
    model().setQuery(fencesRequest);
    QList<SearchProgressState> &lines = recordProgress();
    ASSERT_TRUE(m_wakes.fire(0.25));
    waitForSearch();

    EXPECT_EQ(planner->quickRequests, QStringList({fencesRequest}));
    // The context: documents that hold the name the request insists on.
    ASSERT_EQ(planner->refineContexts.size(), 1);
    QStringList context = planner->refineContexts.front();
    // The order of the context lines is not relied on, so they are sorted before comparing.
    context.sort();
    // Each line is "name — text". The two entries are the documents holding "Smith".
    EXPECT_EQ(context,
              QStringList({QStringLiteral("settlement-agreement.pdf — settlement agreement for the Smith matter"),
                           QStringLiteral("smith-boundary.txt — Smith boundary disagreement about the hedge")}));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("smith-boundary.txt")}));
    EXPECT_EQ(model().aiPlanSummary(), QStringLiteral("Local model • Related wording"));
    // The local-model line carries no fraction, while the retrieval stage with the refined query
    // reports 0.25.
    EXPECT_TRUE(lines.contains(aiLine(QStringLiteral("Trying related wording with the local model"), std::nullopt)));
    // The request's own query came first and found nothing; the model's wording found the row.
    EXPECT_TRUE(lines.contains(aiLine(QStringLiteral("Trying related wording (1 of 1)"), 0.25)));
    EXPECT_EQ(countLogged(QStringLiteral("AI retrieval stage found no matches for '") + fencesRequest + u'\''),
              2);

    // Submitted again, both plans commit, each completely.
    submit();
    EXPECT_EQ(countLogged(QStringLiteral("AI query '") + fencesRequest
                          + QStringLiteral("' -> Local search returned 0 of 0 results")),
              1);
    EXPECT_EQ(countLogged(QStringLiteral("AI query '") + fencesRequest
                          + QStringLiteral("' -> Local model • Related wording returned 1 of 1 results")),
              1);
}

TEST_F(SearchViewModelAISearchTest, OnlyAnEmptyAndUnfailedQuickPlanOfARefinableRequestIsRefined)
{
    const std::shared_ptr<ScriptedAIPlanner> planner = useScriptedPlanner();
    useAI();

    // A planner that calls the request unrefinable gets no refinement, even when nothing is found.
    planner->refinable = false;
    ask(fencesRequest);
    EXPECT_TRUE(model().results().isEmpty());
    EXPECT_TRUE(planner->refineContexts.isEmpty());

    planner->refinable = true;
    // A quick plan that finds rows is not refined.
    ask(settlementRequest);
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("settlement-agreement.pdf")}));
    EXPECT_TRUE(planner->refineContexts.isEmpty());

    // Renaming the documents table makes the quick query fail. The failure is reported and logged
    // as a warning with the planner's query, and no refinement is attempted.
    RawDatabase(m_folder.filePath(QStringLiteral("index.sqlite3")))
        .execute(QStringLiteral("ALTER TABLE documents RENAME TO documents_elsewhere;"));
    ask(fencesRequest);
    EXPECT_EQ(model().parseError(),
              QStringLiteral("Search could not finish. Your previous results are still shown. Press Return to retry, "
                             "or check the console in Settings > Advanced."));
    EXPECT_EQ(countLogged(QStringLiteral("AI planner query 'Smith AND dispute AND over AND fences' could not be "
                                         "executed locally: "),
                          DebugLogLevel::warning),
              1);
    EXPECT_EQ(countLogged(QStringLiteral("AI search error: "), DebugLogLevel::error), 1);
    // The earlier committed rows stay on screen after the failure.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("settlement-agreement.pdf")}));
    EXPECT_TRUE(planner->refineContexts.isEmpty());
}

TEST_F(SearchViewModelAISearchTest, ARefinedPlanEqualToTheQuickPlanCommitsOnce)
{
    const std::shared_ptr<ScriptedAIPlanner> planner = useScriptedPlanner();
    useAI();
    model().setQuery(fencesRequest);
    QList<SearchProgressState> &lines = recordProgress();
    ASSERT_TRUE(m_wakes.fire(0.25));
    waitForSearch();
    submit();

    // Refinement is asked on the typed run and again on the submit, yet only the submit logs a
    // plan line, once.
    EXPECT_EQ(planner->refineContexts.size(), 2);
    EXPECT_TRUE(lines.contains(aiLine(QStringLiteral("Trying related wording with the local model"), std::nullopt)));
    EXPECT_EQ(countLogged(QStringLiteral("AI query '")), 1);
}

TEST_F(SearchViewModelAISearchTest, ANewerSearchDuringPlanningEndsTheOlderSilently)
{
    const std::shared_ptr<ScriptedAIPlanner> planner = useScriptedPlanner();
    AISearchPlan refined;
    refined.primaryQuery = QStringLiteral("boundary");
    planner->refined = refined;
    // The gate holds refinement open until complete() is called.
    planner->refineGate = std::make_shared<CoroutineWaitList>();
    useAI();
    model().setQuery(fencesRequest);
    ASSERT_TRUE(m_wakes.fire(0.25));
    QElapsedTimer timer;
    timer.start();
    // Events are pumped for at most 30 seconds until the older search has asked for refinement.
    while (planner->refineContexts.isEmpty() && timer.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(planner->refineContexts.size(), 1);

    // The newer request commits while the older one still waits at the gate.
    ask(QStringLiteral("settlement notes"));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("settlement-notes.txt")}));
    // Releasing the gate lets the older search finish. Its result is dropped without an error, a
    // log line or a change of the rows.
    planner->refineGate->complete();
    QCoreApplication::processEvents();

    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("settlement-notes.txt")}));
    EXPECT_EQ(model().committedQuery(), QStringLiteral("settlement notes"));
    EXPECT_EQ(model().parseError(), std::nullopt);
    EXPECT_EQ(countLogged(QStringLiteral("AI search error")), 0);
    EXPECT_TRUE(model().progressState().isIdle());
}

TEST_F(SearchViewModelAISearchTest, AnUnavailablePlannerShowsItsSentenceAndACancellationShowsNothing)
{
    const std::shared_ptr<ScriptedAIPlanner> planner = useScriptedPlanner();
    const QString sentence = QStringLiteral("The local model is unavailable right now.");
    planner->availability = AISearchAvailability::unavailable(sentence);
    useAI();
    const QList<SearchResult> recent = model().results();
    ask(settlementRequest);
    // An unavailable planner's sentence is shown and logged as an error, and no quick plan is
    // requested. The recent listing and the empty committed query stay.
    EXPECT_EQ(model().parseError(), sentence);
    EXPECT_EQ(countLogged(QStringLiteral("AI search error: ") + sentence, DebugLogLevel::error), 1);
    EXPECT_TRUE(planner->quickRequests.isEmpty());
    EXPECT_EQ(model().results(), recent);
    EXPECT_EQ(model().committedQuery(), QString());

    planner->availability = AISearchAvailability::available();
    // A quick plan that throws CancellationError logs nothing and leaves the earlier message in
    // place.
    planner->quickFailure = std::make_exception_ptr(CancellationError());
    submit();
    EXPECT_EQ(planner->quickRequests.size(), 1);
    EXPECT_EQ(countLogged(QStringLiteral("AI search error: ")), 1);
    // The message of the earlier failure stays: nothing was committed or reported.
    EXPECT_EQ(model().parseError(), sentence);
}

TEST_F(SearchViewModelAISearchTest, APlannerWithoutAQuickPlanIsAskedOnceWithContextWhenItWantsIt)
{
    auto script = std::make_shared<ScriptedAIPlanner>();
    script->wantsContext = true;
    // PlainAIPlanner offers no quick plan, so the script's refinement is asked directly, with
    // context only when it wants it.
    m_aiPlanner = std::make_shared<PlainAIPlanner>(script);
    useAI();
    ask(QStringLiteral("Smith boundary disagreement"));

    EXPECT_TRUE(script->quickRequests.isEmpty());
    ASSERT_EQ(script->refineContexts.size(), 1);
    // Two context documents hold the request's words, the same two that hold "Smith".
    EXPECT_EQ(script->refineContexts.front().size(), 2);
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("smith-boundary.txt")}));

    script->wantsContext = false;
    ask(QStringLiteral("Smith hedge"));
    ASSERT_EQ(script->refineContexts.size(), 2);
    // Without the wish for context, refinement is still asked, but with an empty context.
    EXPECT_TRUE(script->refineContexts.back().isEmpty());
}

TEST_F(SearchViewModelAISearchTest, FiltersThePlanInferredAreDroppedWhenTheyFindNothing)
{
    auto script = std::make_shared<ScriptedAIPlanner>();
    // The plan guesses Word files where the request asked for PDFs.
    AISearchPlan narrower = ScriptedAIPlanner::rules(QStringLiteral("pdfs from last month"));
    // The refined plan adds a DOCX type that the request never named.
    narrower.fileTypes = {QStringLiteral("DOCX")};
    script->refined = narrower;
    m_aiPlanner = std::make_shared<PlainAIPlanner>(script);
    useAI();
    model().setQuery(QStringLiteral("pdfs from last month"));
    QList<SearchProgressState> &lines = recordProgress();
    ASSERT_TRUE(m_wakes.fire(0.25));
    waitForSearch();

    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("settlement-agreement.pdf")}));
    // The filter-only search finds nothing under the inferred type. It logs a warning and runs
    // again with only the request's own filters.
    EXPECT_EQ(countLogged(QStringLiteral("AI filter-only search for 'pdfs from last month' returned 0 results with "
                                         "inferred filters; retrying without AI-only filters"),
                          DebugLogLevel::warning),
              1);
    EXPECT_EQ(lines, QList<SearchProgressState>({
                         aiLine(QStringLiteral("Preparing query"), 0.04),
                         aiLine(QStringLiteral("Applying inferred filters"), 0.3),
                         aiLine(QStringLiteral("Retrying with broader filters"), 0.72,
                                QStringLiteral("arrow.clockwise")),
                         SearchProgressState::idle(),
                     }));

    // A query the inferred type hides is tried again under the request's own filters.
    AISearchPlan typed = ScriptedAIPlanner::rules(QStringLiteral("settlement notes"));
    // The PDF type hides the matching text file, so the query is tried again under the request's
    // own filters. The summary still names the inferred type.
    typed.fileTypes = {QStringLiteral("PDF")};
    script->refined = typed;
    ask(QStringLiteral("settlement notes"));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("settlement-notes.txt")}));
    EXPECT_EQ(model().aiPlanSummary(), QStringLiteral("Local search • types: PDF"));
}

// "last week" is the seven days up to the moment of the request, and the clock moves on
// while a request is planned and run. Read twice, it gave the plan a window the search did
// not share: every query ran again without it and a retry was logged that nobody needed.
TEST_F(SearchViewModelAISearchTest, ARollingWindowEndsAtTheOneMomentOfItsRequest)
{
    // A second passes with every reading.
    m_aiNow = [clock = std::make_shared<double>(fridayMorning)] { return *clock += 1; };
    useAI();
    QList<SearchProgressState> &lines = recordProgress();

    // Nothing changed in the last week, so both answers are empty.
    ask(QStringLiteral("pdfs from last week"));
    EXPECT_TRUE(model().results().isEmpty());
    // The window is taken once per request, so an empty answer triggers no filter-only retry and
    // no extra progress line.
    EXPECT_EQ(countLogged(QStringLiteral("AI filter-only search")), 0);
    EXPECT_EQ(lines, QList<SearchProgressState>({
                         aiLine(QStringLiteral("Preparing query"), 0.04),
                         aiLine(QStringLiteral("Applying inferred filters"), 0.3),
                         SearchProgressState::idle(),
                     }));

    ask(QStringLiteral("settlement from last week"));
    EXPECT_TRUE(model().results().isEmpty());
    // With a term, the empty result logs a single no-match line.
    EXPECT_EQ(countLogged(QStringLiteral("AI retrieval stage found no matches for 'settlement from last week'")), 1);
}

TEST_F(SearchViewModelAISearchTest, EveryStageOfARequestIsToldTheSameMoment)
{
    const std::shared_ptr<ScriptedAIPlanner> planner = useScriptedPlanner();
    m_aiNow = [clock = std::make_shared<double>(fridayMorning)] { return *clock += 1; };
    useAI();
    ask(fencesRequest);
    // The quick plan, the question whether to refine, and the refinement.
    ASSERT_EQ(planner->moments.size(), 3);
    EXPECT_EQ(planner->moments, QList<double>(3, planner->moments.front()));
}

TEST_F(SearchViewModelAISearchTest, MailRequestsAnswerWithTheSendersMessagesUnderTheResultFilters)
{
    storeMail(QStringLiteral("Retainer"), QStringLiteral("jane"), february10);
    storeMail(QStringLiteral("Invoice"), QStringLiteral("jane"), january10);
    storeMail(QStringLiteral("Lunch"), QStringLiteral("bob"), february12);
    useAI();

    ask(QStringLiteral("emails from jane about the retainer"));
    // The sender and the subject word together narrow the mail rows to one message.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Retainer")}));

    ask(QStringLiteral("emails from jane"));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Retainer"), QStringLiteral("Invoice")}));
    // Mail rows are counted in their own facet and add no file types.
    EXPECT_EQ(model().mailFacetCount(), 2);
    EXPECT_TRUE(model().availableFileTypes().isEmpty());
    EXPECT_EQ(model().aiPlanSummary(), QStringLiteral("Local search • Email from jane"));

    // A date narrowing chosen in the interface applies to the messages' received dates.
    SearchResultFilters recent;
    // dateFrom just before February 10 keeps the February message and drops the January one,
    // because dates apply to received times.
    recent.dateFrom = february10 - 1;
    model().updateResultFilters(recent);
    waitForSearch();
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Retainer")}));

    // A type narrowing keeps mail out altogether.
    SearchResultFilters pdfs;
    // A file-type filter excludes every mail row and zeroes the mail facet.
    pdfs.typeFilters = {QStringLiteral("PDF")};
    model().updateResultFilters(pdfs);
    waitForSearch();
    EXPECT_TRUE(model().results().isEmpty());
    EXPECT_EQ(model().mailFacetCount(), 0);
    EXPECT_EQ(model().lastResultsCommitReason(), QStringLiteral("filters-changed"));
}


// Requests no person means but anyone can type or paste: each ends in a commit of the
// request, or in one of the sentences that say why nothing could be searched.
struct BadRequestCase {
    // A name for gtest's output, since the requests themselves are long or unprintable.
    const char *name;
    QString request;
    QStringList rows {};
    // A set error means nothing is committed. Without one, the request commits with these rows.
    std::optional<QString> error {};
};

void PrintTo(const BadRequestCase &badRequest, std::ostream *out)
{
    *out << badRequest.name;
}

class BadRequests : public SearchViewModelAISearchTest, public ::testing::WithParamInterface<BadRequestCase> {};

TEST_P(BadRequests, EndInACommitOrADesignedSentence)
{
    const BadRequestCase &expected = GetParam();
    useAI();
    const QStringList recent = shownNames();
    ask(expected.request);
    EXPECT_EQ(model().parseError(), expected.error);
    // After an error the committed query stays empty and the recent listing stays shown.
    EXPECT_EQ(model().committedQuery(), expected.error ? QString() : expected.request);
    EXPECT_EQ(shownNames(), expected.error ? recent : expected.rows);
    EXPECT_FALSE(model().isSearching());
    EXPECT_TRUE(model().progressState().isIdle());
}

INSTANTIATE_TEST_SUITE_P(
    AIMode, BadRequests,
    ::testing::Values(
        BadRequestCase {"ten thousand characters",
                        QStringLiteral("lease renewal ").repeated(715).left(10'000).trimmed(),
                        {QStringLiteral("lease.docx")}},
        BadRequestCase {"only punctuation", QStringLiteral("?!, ;: ()[] {}<> / \\ | ' ` ~ @ # $ % ^ & * + ="), {},
                        AISearchPlannerError::noSearchTerms().message()},
        // Runs of dots, hyphens and underscores are words to the parser, so they are searched for.
        BadRequestCase {"dots and dashes", QStringLiteral("... --- ___")},
        BadRequestCase {"only stop words", QStringLiteral("show me all the documents that I need"), {},
                        AISearchPlannerError::noSearchTerms().message()},
        BadRequestCase {"an unclosed quote", QStringLiteral("find \"lease renewal"), {QStringLiteral("lease.docx")}},
        BadRequestCase {"quotes only", QStringLiteral("\"\"\" \u201C\u201D \""), {},
                        AISearchPlannerError::noSearchTerms().message()},
        BadRequestCase {"NUL characters", QString::fromUtf16(u"lease\0renewal\0\0", 15), {QStringLiteral("lease.docx")}},
        BadRequestCase {"right-to-left text", QString::fromUtf16(u"\u05D7\u05D5\u05D6\u05D4 \u200F\u05E9\u05DB\u05D9\u05E8\u05D5\u05EA")},
        BadRequestCase {"an absurd date", QStringLiteral("last 99999999 years")},
        BadRequestCase {"only Boolean operators", QStringLiteral("NEAR AND OR NOT near/5")}));

}
