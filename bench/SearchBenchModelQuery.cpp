/*
 * Drives the application's search model over an SQLite index the way typing a query would, and
 * times each query from the end of its debounce to its commit. ModelRunner swaps in a sleep that
 * stamps the moment a Boolean or AI debounce ends. It takes the commit from the console's "Phase
 * 1" line, or in AI mode from the first results change after the debounce. Each Stamp carries the
 * user-initiated pool's busy time, so the store's share can be subtracted from a span. run prints
 * one JSON line per query, measure prints overhead percentiles, cancellation latency and memory
 * growth, and measureTyped prints percentiles for each kind of query. Every wait pumps the Qt
 * event loop on the calling thread until its condition holds.
 */
#include "SearchBenchModelQuery.h"

#include "App/AI/AISearchIntent.h"
#include "App/AI/EmbeddingProviding.h"
#include "App/AI/HeuristicAISearchPlanner.h"
#include "App/AI/UserCalendar.h"
#include "App/Search/SearchViewModel.h"
#include "App/Semantic/AppleEmbeddingProvider.h"
#include "App/Semantic/EmbeddingProviderResolver.h"
#include "Model/AppPreferences.h"
#include "ProcessMemory.h"
#include "SearchBenchQueries.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/DebugConsole.h"
#include "Support/SleepFor.h"
#include "Support/UserInitiatedExecutor.h"
#include "Support/WallClock.h"
#include "Support/WithUserInitiatedWork.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <nlohmann/json.hpp>

#include <unicode/calendar.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace SearchBenchModelQuery {

namespace {

// run lists at most this many of the first rows in each JSON line; the total count still covers
// every match.
constexpr qsizetype printedResults = 20;

// nlohmann::json expects UTF-8 in its strings, and toStdString gives UTF-8, so every string
// written to a line passes through here.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Keeps the fraction, so a span of 1500 microseconds gives 1.5 rather than 1.
double millisecondsBetween(BootClock::time_point from, BootClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The condition is checked again after each processEvents round, so a flag set by a coroutine
// resumed in that round ends the wait.
void runEventLoopUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Runs the event loop until the task ends; for the few steps the bench takes in order.
template<typename T>
T await(QCoro::Task<T> task)
{
    // The wrapper coroutine writes the value before it sets done, so once the loop sees done,
    // value is engaged and can be dereferenced.
    std::optional<T> value;
    bool done = false;
    [](QCoro::Task<T> task, std::optional<T> *value, bool *done) -> QCoro::Task<void> {
        *value = co_await task;
        *done = true;
    }(std::move(task), &value, &done);
    runEventLoopUntil([&] { return done; });
    return std::move(*value);
}

// A moment of a search, with the time the user-initiated pool had spent in jobs by then,
// so that the store's share of a span can be told from the model's.
struct Stamp {
    // Taken from BootClock, so that spans measured between stamps come from that one clock.
    BootClock::time_point at;
    // The pool's cumulative busy time at this moment; subtracting two of these gives the store
    // work done between them.
    std::chrono::nanoseconds storeTime;

    // Both readings are taken together, so a span and its store share cover the same interval.
    static Stamp now() { return {BootClock::now(), UserInitiatedExecutor::shared().busyTime()}; }
};

// The end of a typed query's debounce starts the clock of its line. The model's other
// waits (the identical-copy lookup's, the spelling suggestion's) are longer or shorter
// and may still be running from the query before.
QCoro::Task<void> sleepThenStamp(std::chrono::nanoseconds duration, CancellationToken token,
                                 std::optional<Stamp> *ended)
{
    // Every sleep the model asks for still waits its full duration; only the two debounce lengths
    // leave a stamp, so the other waits never move the start of the clock.
    co_await sleepFor(duration, token);
    if (duration == SearchViewModel::booleanDebounce || duration == SearchViewModel::aiDebounce)
        *ended = Stamp::now();
}

// The model's own planner, the rules alone, with the last plan it gave kept for the
// request's line: the model shows only the plan's summary.
class RecordingPlanner final : public AISearchPlanning {
public:
    // Availability is forwarded to the rule planner, so the model treats this planner as it would
    // treat the rules.
    AISearchAvailability availabilityStatus() const override { return m_rules.availabilityStatus(); }
    // Reported as false, so the index-context list that the second overload would take is never
    // needed.
    bool usesIndexContext() const override { return false; }
    QCoro::Task<AISearchPlan> makePlan(QString request, double now, CancellationToken token) override
    {
        // Delegates with an empty context list, so both entry points record the plan in the same
        // place.
        return makePlan(std::move(request), QStringList(), now, std::move(token));
    }
    QCoro::Task<AISearchPlan> makePlan(QString request, QStringList, double now, CancellationToken) override
    {
        // The task takes what it returns; the kept plan is a copy of its own.
        AISearchPlan plan = HeuristicAISearchPlanner::plan(request, now);
        // Overwritten on each call, so lastPlan holds the plan of the newest request only; type()
        // clears it before each query.
        m_lastPlan = plan;
        co_return plan;
    }

    const std::optional<AISearchPlan> &lastPlan() const { return m_lastPlan; }
    // Called before each query, so a query that never reaches the planner reports no plan rather
    // than the previous one.
    void forget() { m_lastPlan.reset(); }

private:
    HeuristicAISearchPlanner m_rules;
    std::optional<AISearchPlan> m_lastPlan;
};

// Nearest rank after sorting a copy: the index is fraction·(n−1) rounded half up. For 20 values
// and 0.95 that is 0.95·19+0.5 = 18.55, so index 18, the 19th smallest. For 4 values and 0.5 it is
// 2, the third smallest. An empty list gives 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}

// The application's search model over a store, in the given mode, with a console that
// echoes to standard error, and the moments each typed query's debounce ended and its
// commit was logged; a typed AI request logs nothing, so there its new rows are the commit.
class ModelRunner {
public:
    // m_settingsFolder is declared before m_preferences, so the temporary folder already exists
    // when the settings path is taken from it.
    explicit ModelRunner(const QString &databasePath, SearchMode mode = SearchMode::boolean)
        : m_preferences(m_settingsFolder.filePath(QStringLiteral("settings.json")))
        , m_console(nullptr, m_preferences)
    {
        // Connected before the model exists, so console lines logged while the model is built are
        // already seen.
        QObject::connect(&m_console, &DebugConsole::entriesChanged, [this] { noteConsoleLine(); });
        SearchViewModel::Environment environment = SearchViewModel::Environment::standard();
        // The model's sleeps go through sleepThenStamp, which is how m_debounceEnded gets set for
        // each typed query.
        environment.sleep = [this](std::chrono::nanoseconds duration, CancellationToken token) {
            return sleepThenStamp(duration, std::move(token), &m_debounceEnded);
        };
        // The application chooses its embedding provider once at start-up, before anyone
        // searches; so does the bench, and its searches are re-ranked as the application's.
        m_resolver = std::make_shared<EmbeddingProviderResolver>(m_preferences, [] {
            return std::shared_ptr<EmbeddingProviding>(AppleEmbeddingProvider::make());
        });
        // The provider is resolved and waited for before the model is built, so the first search
        // already has it.
        const std::shared_ptr<EmbeddingProviding> provider = await(m_resolver->currentProvider(CancellationToken()));
        std::fprintf(stderr, "Semantic ranking provider: %s\n",
                     provider ? qPrintable(provider->identifier()) : "none");
        // Two store instances over the same database file are handed to the model.
        m_model = std::make_unique<SearchViewModel>(std::make_shared<SQLiteIndexStore>(databasePath, true), nullptr,
                                                    std::make_shared<SQLiteIndexStore>(databasePath, true),
                                                    &m_console, m_preferences, 2000, environment, m_planner,
                                                    &wallClockSeconds, m_resolver);
        // In AI mode no console line marks the commit, so the first results change after the
        // debounce is taken as the commit. The !m_committed test keeps later changes from moving
        // it.
        QObject::connect(m_model.get(), &SearchViewModel::resultsChanged, [this] {
            if (m_model->mode() == SearchMode::ai && m_debounceEnded && !m_committed)
                m_committed = Stamp::now();
        });
        // A mode change can start a search of its own; waiting here means the first typed query
        // starts from an idle model.
        if (mode != m_model->mode()) {
            m_model->setMode(mode);
            waitForSearch();
        }
    }

    SearchViewModel &model() { return *m_model; }
    const std::optional<AISearchPlan> &lastPlan() const { return m_planner->lastPlan(); }
    void setEcho(bool echo) { m_echo = echo; }

    struct Timing {
        // From the end of the debounce to the commit.
        double milliseconds = 0;
        // Of that, the time spent in the store's jobs.
        double storeMilliseconds = 0;
    };

    // Types the query, waits for its search and its side tasks, and times it (nothing when
    // nothing was committed).
    std::optional<Timing> type(const QString &text)
    {
        // All per-query state is cleared before the query is set, so nothing recorded for the
        // previous query is read as this one's.
        m_debounceEnded.reset();
        m_committed.reset();
        m_fallback.reset();
        m_rerankLine.reset();
        m_planner->forget();
        m_model->setQuery(text);
        waitForSearch();
        // No timing when no debounce ended or nothing was committed, for example when the search
        // logged no "Phase 1" line.
        if (!m_debounceEnded || !m_committed)
            return std::nullopt;
        // The store share is the growth in pool busy time over the span. With 40 ms busy at the
        // debounce and 55 ms at the commit, the store share is 15 ms, and it counts any pool job
        // that ran in the span.
        return Timing {millisecondsBetween(m_debounceEnded->at, m_committed->at),
                       std::chrono::duration<double, std::milli>(m_committed->storeTime - m_debounceEnded->storeTime)
                           .count()};
    }

    void waitForSearch()
    {
        // Returns only when the search and all four side tasks have stopped, so the next query
        // does not overlap the tail of this one.
        runEventLoopUntil([this] {
            return !m_model->hasSearchTask() && !m_model->isSuggestingSpelling() && !m_model->isLookingUpDuplicates()
                && !m_model->isRerankingByMeaning() && !m_model->isWarmingEmbeddings();
        });
    }

    const std::optional<QString> &fallback() const { return m_fallback; }
    const std::optional<QString> &rerankLine() const { return m_rerankLine; }

private:
    void noteConsoleLine()
    {
        // entriesChanged can fire while the list is empty; reading back() then would be invalid.
        if (m_console.entries().isEmpty())
            return;
        // Only the newest entry is read on each signal.
        const DebugLogEntry &entry = m_console.entries().back();
        // The first "Phase 1" line after the reset marks the commit; later ones leave it as it is.
        if (entry.message.startsWith(QStringLiteral("Phase 1 '")) && !m_committed)
            m_committed = Stamp::now();
        // A zero-result full-text search is reported as the file-name fallback; run may otherwise
        // label it an OCR misreading.
        if (entry.message.startsWith(QStringLiteral("FTS returned 0 results")))
            m_fallback = QStringLiteral("file-name");
        // Each later re-rank line replaces the earlier one, so the last one logged for the query
        // is kept.
        if (entry.message.startsWith(QStringLiteral("Deep re-rank (")))
            m_rerankLine = entry.message;
        if (m_echo)
            std::fprintf(stderr, "[%s] %s\n", qPrintable(toString(entry.level)), qPrintable(entry.message));
    }

    // The model keeps its history and preferences; they must not reach a real settings file.
    QTemporaryDir m_settingsFolder;
    AppPreferences m_preferences;
    DebugConsole m_console;
    // Created in-class and declared before m_model, so it exists when the constructor hands it to
    // the model.
    std::shared_ptr<RecordingPlanner> m_planner = std::make_shared<RecordingPlanner>();
    std::unique_ptr<SearchViewModel> m_model;
    std::optional<Stamp> m_debounceEnded;
    std::optional<Stamp> m_committed;
    std::optional<QString> m_fallback;
    std::optional<QString> m_rerankLine;
    // Assigned in the constructor body before the model is built, even though it is declared after
    // m_model.
    std::shared_ptr<EmbeddingProviderResolver> m_resolver;
    bool m_echo = true;
};

// How long the store takes to give up a bundle cancelled `delay` into its run.
QCoro::Task<std::optional<double>> cancelledBundleMilliseconds(std::shared_ptr<SQLiteIndexStore> store,
                                                               SearchBenchQueries::PreparedSearch search,
                                                               std::chrono::milliseconds delay)
{
    // The bundle starts on the user-initiated pool right away. The msleep then blocks this thread
    // for the delay, and the clock starts at the moment of cancellation.
    CancellationSource source;
    auto bundle = withUserInitiatedWork(
        [store, search] { return SearchBenchQueries::runSearch(*store, search, SearchViewModel::pageSize); },
        source.token());
    QThread::msleep(quint64(delay.count()));
    const BootClock::time_point cancelled = BootClock::now();
    source.cancel();
    try {
        // A CancellationError means the store saw the cancellation; the time from cancel() to here
        // is the stop latency.
        co_await bundle;
    } catch (const CancellationError &) {
        co_return millisecondsBetween(cancelled, BootClock::now());
    }
    // The bundle finished before the cancellation reached it.
    co_return std::nullopt;
}


}

// The exit code is 1 only when the model shows a parse error after the last query.
int run(const QString &databasePath, const QStringList &queries, SearchMode mode)
{
    ModelRunner runner(databasePath, mode);
    for (const QString &text : queries) {
        const std::optional<ModelRunner::Timing> timing = runner.type(text);
        SearchViewModel &model = runner.model();
        nlohmann::json line;
        line["query"] = utf8(text);
        line["total"] = model.totalResultCount();
        // A fallback seen on the console is kept first; an OCR match among the printed rows only
        // fills the gap.
        std::optional<QString> fallback = runner.fallback();
        nlohmann::json rows = nlohmann::json::array();
        for (const SearchResult &row : model.results().first(std::min(model.results().size(), printedResults))) {
            rows.push_back({{"path", utf8(row.path)}, {"snippet", utf8(row.snippet)}});
            // Only the first printedResults rows are examined, so an OCR match further down does
            // not set the fallback.
            if (row.ocrMatchExpression && !fallback)
                fallback = QStringLiteral("ocr-misreading");
        }
        line["results"] = rows;
        line["spellingSuggestion"] = model.spellingSuggestion() ? nlohmann::json(utf8(*model.spellingSuggestion()))
                                                                 : nlohmann::json();
        line["fallback"] = fallback ? nlohmann::json(utf8(*fallback)) : nlohmann::json();
        line["rerank"] = runner.rerankLine() ? nlohmann::json(utf8(*runner.rerankLine())) : nlohmann::json();
        // "error" is written only when there is a parse error; the other optional fields are
        // written as JSON null.
        if (model.parseError())
            line["error"] = utf8(*model.parseError());
        // Present only when the planner was asked for a plan during this query.
        if (const std::optional<AISearchPlan> &plan = runner.lastPlan()) {
            nlohmann::json fallbackQueries = nlohmann::json::array();
            for (const QString &query : plan->fallbackQueries)
                fallbackQueries.push_back(utf8(query));
            // What the search runs first: the primary query with the request's required
            // clauses, which a Boolean search of the primary query alone does not pay for.
            const AISearchIntent intent(text, wallClockSeconds(), *userCalendar());
            const QString constrained = intent.constrain(plan->primaryQuery, intent.filters);
            line["plan"] = {{"primaryQuery", utf8(plan->primaryQuery)},
                            {"constrainedPrimaryQuery", utf8(constrained)},
                            {"fallbackQueries", fallbackQueries}};
            line["aiPlanSummary"]
                = model.aiPlanSummary() ? nlohmann::json(utf8(*model.aiPlanSummary())) : nlohmann::json();
        }
        // Left out entirely when the query was not timed.
        if (timing)
            line["milliseconds"] = timing->milliseconds;
        std::printf("%s\n", line.dump().c_str());
        // Flushed after each line, so a reader on a pipe receives each query's line as soon as it
        // is printed.
        std::fflush(stdout);
    }
    return runner.model().parseError() ? 1 : 0;
}

int measure(const QString &databasePath, int rounds)
{
    ModelRunner runner(databasePath);
    runner.setEcho(false);
    std::map<QString, std::vector<double>> overheadByKind;
    std::vector<double> overheads;
    std::vector<double> storeTimes;
    // rounds+1 passes: round 0 is run but not recorded, so rounds counts the measured passes only.
    for (int round = 0; round <= rounds; ++round) {
        for (const SearchBenchQueries::BenchQuery &query : SearchBenchQueries::benchQueries()) {
            const std::optional<ModelRunner::Timing> timing = runner.type(query.text);
            // The first round only warms the page cache.
            if (round == 0 || !timing)
                continue;
            // The model's overhead is the whole span less the store's jobs. A 20 ms span with 14
            // ms of store work gives 6 ms.
            const double overhead = timing->milliseconds - timing->storeMilliseconds;
            overheadByKind[query.kind].push_back(overhead);
            overheads.push_back(overhead);
            storeTimes.push_back(timing->storeMilliseconds);
        }
    }
    std::printf("What the model adds to the store's work, end of debounce to commit, store jobs taken out "
                "(ms, %d rounds):\n",
                rounds);
    // std::map orders the kinds alphabetically, so the printed order does not follow the order of
    // benchQueries.
    for (const auto &[kind, values] : overheadByKind)
        std::printf("  %-12s p50 %6.2f  p95 %6.2f\n", qPrintable(kind), percentile(values, 0.5),
                    percentile(values, 0.95));
    std::printf("  %-12s p50 %6.2f  p95 %6.2f\n", "all", percentile(overheads, 0.5), percentile(overheads, 0.95));
    std::printf("The store's work itself (bundle, mail and fallbacks): p50 %.2f  p95 %.2f\n", percentile(storeTimes, 0.5),
                percentile(storeTimes, 0.95));

    // The cancellation runs use their own store, outside the model.
    auto store = std::make_shared<SQLiteIndexStore>(databasePath, true);
    std::vector<double> stops;
    for (const SearchBenchQueries::BenchQuery &query : SearchBenchQueries::benchQueries()) {
        const std::optional<SearchBenchQueries::PreparedSearch> search = SearchBenchQueries::prepareSearch(query.text);
        // Queries that search no files have nothing to cancel.
        if (!search)
            continue;
        // Each query is cancelled at 1, 3 and 10 ms into its bundle; bundles that finish first are
        // not counted.
        for (const int delay : {1, 3, 10}) {
            if (const std::optional<double> stop
                = await(cancelledBundleMilliseconds(store, *search, std::chrono::milliseconds(delay))))
                stops.push_back(*stop);
        }
    }
    std::printf("A cancelled bundle stops after (ms, %zu cancellations that came before the end): p50 %.2f  p95 %.2f  "
                "max %.2f\n",
                stops.size(), percentile(stops, 0.5), percentile(stops, 0.95),
                stops.empty() ? 0 : *std::max_element(stops.begin(), stops.end()));

    const qint64 before = ProcessMemory::residentKilobytes();
    // The first page comes from typing the query; nine loadMoreResults calls make ten pages. The
    // memory growth covers all ten.
    runner.type(QStringLiteral("agreement"));
    for (int page = 1; page < 10; ++page) {
        runner.model().loadMoreResults();
        runner.waitForSearch();
    }
    const qint64 after = ProcessMemory::residentKilobytes();
    std::printf("Ten pages of 'agreement' (%lld rows shown of %lld): resident memory grew by %.1f MB\n",
                qint64(runner.model().results().size()), runner.model().totalResultCount(),
                double(after - before) / 1024.0);
    return 0;
}

int measureTyped(const QString &databasePath, const QStringList &queries, int rounds)
{
    // Without queries there is no first search to time, so the function returns 2 and prints
    // nothing.
    if (queries.isEmpty())
        return 2;
    ModelRunner runner(databasePath);
    runner.setEcho(false);
    const auto typed = [&runner](const QString &text) {
        const std::optional<ModelRunner::Timing> timing = runner.type(text);
        return nlohmann::json {{"query", utf8(text)},
                               {"total", runner.model().totalResultCount()},
                               {"milliseconds", timing ? nlohmann::json(timing->milliseconds) : nlohmann::json()}};
    };
    nlohmann::json line;
    // The first query is timed once on its own before the rounds, as the first search of the
    // process.
    line["first"] = typed(queries.front());
    std::map<QString, std::vector<double>> byKind;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &text : queries) {
            const nlohmann::json typedLine = typed(text);
            // Untimed searches are left out of the percentiles.
            if (typedLine["milliseconds"].is_null())
                continue;
            // The kind is the text up to the first colon, with the colon, so "from:Anna" counts as
            // "from:". Text without a colon counts as "words".
            const QString kind = text.contains(u':') ? text.section(u':', 0, 0) + u':' : QStringLiteral("words");
            byKind[kind].push_back(typedLine["milliseconds"].get<double>());
            // Totals are recorded in the first round only.
            if (round == 0)
                line["totals"][utf8(text)] = typedLine["total"];
        }
    }
    line["peakMemoryMB"] = double(ProcessMemory::peakResidentKilobytes()) / 1024.0;
    for (const auto &[kind, values] : byKind) {
        line["later"][utf8(kind)] = {{"p50", percentile(values, 0.5)},
                                     {"p95", percentile(values, 0.95)},
                                     {"max", *std::max_element(values.begin(), values.end())},
                                     {"searches", values.size()}};
    }
    std::printf("%s\n", line.dump().c_str());
    return 0;
}

}
