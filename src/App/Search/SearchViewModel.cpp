/*
 * Runs the search model: scheduling, the searches and their side tasks, and publishing state.
 * Every search enters through scheduleSearch(), which raises the generation and starts runSearch()
 * as a task that holds the model only through a QPointer. runSearch() waits out the typing
 * debounce, shows the busy state and hands off to the recent-documents, Boolean or AI pipeline.
 * Afterwards it clears the busy state and replays any background refresh that was parked
 * meanwhile. Vocabulary upkeep, read-ahead and spelling suggestions run as separate tasks that
 * check the model still exists before touching it after an await. Setters publish through a
 * compare-then-emit helper, except setResults(), which always emits.
 */
#include "App/Search/SearchViewModel.h"

#include "App/AI/AISearchPlannerError.h"
#include "App/AI/HeuristicAISearchPlanner.h"
#include "App/Search/MailResultNarrowing.h"
#include "App/Search/SpellingSuggestion.h"
#include "Model/AppPreferences.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"
#include "Store/VocabularyCacheRebuild.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/CancellationError.h"
#include "Support/DebugConsole.h"
#include "Support/SleepFor.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithUserInitiatedWork.h"

#include <cmath>

namespace {

// Preference keys. A missing grouping value reads as true in the constructor;
// clearPersonalSearchData() removes the history and saved-search entries.
const QString groupIdenticalCopiesKey = QStringLiteral("veltora.groupIdenticalCopies");
const QString searchHistoryKey = QStringLiteral("veltora.searchHistory");
const QString savedSearchesKey = QStringLiteral("veltora.savedSearches");

// How long a committed search with few results waits before asking for a spelling replacement; a
// query changed in the meantime discards it.
constexpr std::chrono::milliseconds spellingSuggestionDelay {300};

// Reasons that are not the person's doing and so do not keep background work waiting.
bool stampsActivity(const QString &reason)
{
    // Every other reason records activity, including "load-more" and any reason not listed here.
    return reason != u"index-scan-complete" && reason != u"mail-sync-complete" && reason != u"initial"
        && reason != u"app-start";
}

// Only these three reasons check the vocabulary cache, and at most one check runs at a time.
// scheduleSearch() calls this before its AI-mode early return, so a finished index scan starts
// upkeep in either mode.
bool startsVocabularyUpkeep(const QString &reason)
{
    return reason == u"initial" || reason == u"app-start" || reason == u"index-scan-complete";
}

}

// Only sleep is set; now keeps its default of BootClock::now.
SearchViewModelEnvironment SearchViewModelEnvironment::standard()
{
    return {.sleep = [](std::chrono::nanoseconds duration, CancellationToken token) {
        return sleepFor(duration, std::move(token));
    }};
}

const QSet<QString> &SearchViewModel::backgroundRefreshReasons()
{
    // A function-local static, built once on the first call.
    static const QSet<QString> reasons {QStringLiteral("index-scan-complete"), QStringLiteral("mail-sync-complete")};
    return reasons;
}

bool SearchViewModel::isBackgroundReason(const QString &reason)
{
    return backgroundRefreshReasons().contains(reason);
}

// Members are initialised in declaration order, not list order. m_previewProviders is declared
// after m_previewStore, so it receives the already resolved preview connection (the search
// connection when none was passed).
SearchViewModel::SearchViewModel(std::shared_ptr<SQLiteIndexStore> store,
                                 std::shared_ptr<SQLiteIndexStore> writeStore,
                                 std::shared_ptr<SQLiteIndexStore> previewStore, DebugConsole *debugConsole,
                                 AppPreferences &preferences, qint64 semanticRerankMaximumResults,
                                 Environment environment, std::shared_ptr<AISearchPlanning> aiPlanner,
                                 AINowProvider aiNowProvider,
                                 std::shared_ptr<EmbeddingProviderResolving> embeddingProviderResolver,
                                 QObject *parent)
    : QObject(parent)
    , m_groupIdenticalCopies(preferences.boolValue(groupIdenticalCopiesKey).value_or(true))
    , m_store(store)
    , m_previewStore(previewStore ? std::move(previewStore) : store)
    , m_writeStore(writeStore ? std::move(writeStore) : store)
    , m_debugConsole(debugConsole)
    , m_previewProviders(m_previewStore, debugConsole)
    , m_preferences(preferences)
    , m_environment(std::move(environment))
    , m_semanticRerankMaximumResults(semanticRerankMaximumResults)
    , m_aiPlanner(aiPlanner ? std::move(aiPlanner) : std::make_shared<HeuristicAISearchPlanner>())
    , m_aiNowProvider(std::move(aiNowProvider))
    , m_embeddingProviderResolver(std::move(embeddingProviderResolver))
{
    // The re-ranker works on the write connection and reads time and waits through the model's
    // environment, so a test environment controls its budget too.
    m_semanticReranker.store = m_writeStore;
    m_semanticReranker.topN = 48;
    m_semanticReranker.timeBudget = std::chrono::milliseconds(1200);
    m_semanticReranker.warmCap = 200;
    m_semanticReranker.embedBatchSize = 16;
    m_semanticReranker.chunkingContentLimit = 16'000;
    m_semanticReranker.contentReadBatchSize = 4;
    m_semanticReranker.clock = {m_environment.now, m_environment.sleep};
    // Runs last, once every member it may touch is set.
    loadSearchPreferences();
}

// The tasks hold the model weakly and end at their next check; the read-ahead is stopped,
// as no search of this model will want what it reads.
SearchViewModel::~SearchViewModel()
{
    // Whatever is still running would only hold the stores open for a model that is gone.
    for (const TaskHandle<> *task : {&m_searchTask, &m_spellingSuggestionTask, &m_vocabularyCacheMaintenanceTask,
                                     &m_readAheadTask, &m_duplicateLookupTask, &m_deepRerankTask, &m_warmCacheTask})
        task->cancel();
}

// Without a console, messages are dropped.
void SearchViewModel::log(const QString &message, DebugLogLevel level) const
{
    if (m_debugConsole)
        m_debugConsole->log(message, level);
}

// ---- Query and mode ----------------------------------------------------------------------

void SearchViewModel::setQuery(const QString &query)
{
    // An unchanged text schedules nothing, so a running search and its debounce continue
    // undisturbed.
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    // A new query starts again at the first page, and earlier AI rows no longer apply.
    m_currentLimit = pageSize;
    m_lastAIResults.clear();
    scheduleSearch(QStringLiteral("query-changed"));
}

void SearchViewModel::setMode(SearchMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
    // A parse error from the previous mode's query is cleared before the new mode's search runs.
    setParseError(std::nullopt);
    m_currentLimit = pageSize;
    m_lastAIResults.clear();
    log(QStringLiteral("Search mode changed to ")
            + (mode == SearchMode::ai ? QStringLiteral("AI") : QStringLiteral("Boolean")),
        DebugLogLevel::info);
    scheduleSearch(QStringLiteral("mode-changed"));
}

void SearchViewModel::setGroupIdenticalCopies(bool group)
{
    if (group == m_groupIdenticalCopies)
        return;
    m_groupIdenticalCopies = group;
    // Stored at once; no search is scheduled.
    m_preferences.setBool(groupIdenticalCopiesKey, group);
    emit groupIdenticalCopiesChanged();
}

// ---- Scheduling --------------------------------------------------------------------------

void SearchViewModel::scheduleSearch(const QString &reason)
{
    if (stampsActivity(reason))
        BackgroundWorkPolicy::recordActivity();
    if (startsVocabularyUpkeep(reason))
        maintainVocabularyCacheIfNeeded();
    // Background refreshes are dropped in AI mode, not parked.
    const bool background = isBackgroundReason(reason);
    if (m_mode == SearchMode::ai && background)
        return;
    // A background refresh never interrupts a running search. Only the latest parked reason is
    // kept, and runSearch() replays it when the running search finishes.
    if (background && m_searchTask.isValid()) {
        m_pendingBackgroundRefreshReason = reason;
        return;
    }
    const bool loadMore = reason == u"load-more";
    // A search the person started, other than paging, clears the paging error and flag left by an
    // earlier load-more.
    if (!background && !loadMore) {
        setLoadMoreError(std::nullopt);
        setIsLoadingMore(false);
    }
    m_searchTask.cancel();
    // Only person-started searches stop re-ranking, embedding warm-up and spelling work. A
    // background refresh lets them go on, and isRerankCurrent() accepts a refresh that committed
    // the same files.
    if (!background) {
        m_deepRerankTask.cancel();
        m_deepRerankTask = {};
        m_warmCacheTask.cancel();
        m_warmCacheTask = {};
        m_spellingSuggestionTask.cancel();
        m_spellingSuggestionTask = {};
        setIsRefining(false);
    }
    // Raised before the task starts, so every older task fails isCurrent(). For example, if
    // generation 5 is running and typing schedules 6, task 5 wakes, sees 5 ≠ 6 and returns without
    // publishing.
    const quint64 generation = ++m_currentGeneration;
    // Query and mode are captured now, so the task searches the text as it was when scheduled.
    m_searchTask = TaskHandle<>::start(&SearchViewModel::runSearch, QPointer<SearchViewModel>(this), reason,
                                       m_query, m_mode, generation);
}

QCoro::Task<void> SearchViewModel::runSearch(CancellationToken token, QPointer<SearchViewModel> self,
                                             QString reason, QString query, SearchMode mode, quint64 generation)
{
    if (!self)
        co_return;
    // Only typing is debounced (120 ms Boolean, 250 ms AI); other reasons search at once. A
    // cancelled sleep is swallowed, and the check below ends the task.
    if (reason == u"query-changed") {
        auto debounce = self->m_environment.sleep(mode == SearchMode::ai ? aiDebounce : booleanDebounce, token);
        try {
            co_await debounce;
        } catch (const CancellationError &) {
            // The next check ends the task.
        }
    }
    if (!self || token.isCancelled() || !self->isCurrent(generation))
        co_return;

    const bool background = isBackgroundReason(reason);
    // Recorded for the pipelines. Background searches never turn the busy state on.
    self->m_currentSearchIsBackground = background;
    self->setIsSearching(!background);
    const QString trimmed = query.trimmed();
    if (!background) {
        const QString detail = trimmed.isEmpty() ? QStringLiteral("Loading recent documents")
                                                 : QStringLiteral("Preparing query");
        if (mode == SearchMode::ai) {
            // AI search shows a determinate fraction from the start; Boolean search shows none.
            self->setProgressState({reason == u"load-more" ? QStringLiteral("Loading More AI Results")
                                                           : QStringLiteral("AI Search"),
                                    detail, QStringLiteral("sparkles"), 0.04});
        } else {
            self->setProgressState({QStringLiteral("Search"), detail, QStringLiteral("magnifyingglass"), std::nullopt});
        }
    }

    // An empty or all-blank query lists recent documents in either mode.
    if (trimmed.isEmpty())
        co_await self->loadRecentDocuments(reason, generation, token);
    else if (mode == SearchMode::boolean)
        co_await self->performBooleanSearch(trimmed, reason, generation, token);
    else
        co_await self->performAISearch(trimmed, reason, generation, token);

    // A superseded search returns here. The busy state and m_searchTask now belong to the newer
    // search, so clearing them would hide its progress and lose its handle.
    if (!self || !self->isCurrent(generation))
        co_return;
    self->setIsSearching(false);
    self->setIsLoadingMore(false);
    self->setProgressState(SearchProgressState::idle());
    // Clearing the handle makes hasSearchTask() false, so the next background refresh runs instead
    // of parking.
    self->m_searchTask = {};
    if (self->m_pendingBackgroundRefreshReason) {
        // The slot is emptied before rescheduling. With the handle already cleared,
        // scheduleSearch() starts the parked refresh instead of parking it again.
        const QString parked = *std::exchange(self->m_pendingBackgroundRefreshReason, std::nullopt);
        self->scheduleSearch(parked);
    }
}

void SearchViewModel::failSearch(const std::exception &error, const QString &reason, const QString &context)
{
    if (reason == u"load-more") {
        // Steps the limit back one page, never below the first page. For example, 600 becomes 400,
        // and 200 stays 200 because max(0, 200) is 200.
        m_currentLimit = std::max(m_currentLimit - pageSize, pageSize);
        setLoadMoreError(QStringLiteral("Couldn’t load more results."));
    } else {
        // The planner's own message is shown as is; a damaged index gets recovery advice; anything
        // else gets the generic sentence.
        if (const auto *plannerError = dynamic_cast<const AISearchPlannerError *>(&error)) {
            setParseError(plannerError->message());
        } else if (SQLiteConnection::isCorruptionError(error)) {
            setParseError(QStringLiteral(
                "The index file is damaged. Use Settings > Storage > Reset and recovery to recover it."));
        } else {
            setParseError(QStringLiteral("Search could not finish. Your previous results are still shown. Press "
                                         "Return to retry, or check the console in Settings > Advanced."));
        }
        setSpellingSuggestion(std::nullopt);
    }
    // Recorded on failure too, so the reason of the last attempt is readable.
    m_lastResultsCommitReason = reason;
    log(context + QStringLiteral(": ") + errorDescription(error), DebugLogLevel::error);
}

void SearchViewModel::clearPersonalSearchData()
{
    // The history and saved searches go from memory and from the stored preferences.
    setSearchHistory({});
    m_preferences.removeValue(searchHistoryKey);
    setSavedSearches({});
    m_preferences.removeValue(savedSearchesKey);
    // A non-empty query changes to empty, which schedules a debounced recent-documents search;
    // setResults({}) empties the rows meanwhile.
    setQuery(QString());
    setResults({});
}

// ---- Vocabulary cache --------------------------------------------------------------------

void SearchViewModel::maintainVocabularyCacheIfNeeded()
{
    // The running check finishes on its own and clears this handle, which lets a later reason
    // start another.
    if (m_vocabularyCacheMaintenanceTask.isValid())
        return;
    m_vocabularyCacheMaintenanceTask
        = TaskHandle<>::start(&SearchViewModel::maintainVocabularyCache, QPointer<SearchViewModel>(this));
}

QCoro::Task<void> SearchViewModel::maintainVocabularyCache(CancellationToken token, QPointer<SearchViewModel> self)
{
    if (!self)
        co_return;
    // The copied pointer keeps the connection alive across awaits even if the model is destroyed.
    const std::shared_ptr<SQLiteIndexStore> store = self->m_writeStore;
    try {
        auto check = withBackgroundWork([store] { return store->vocabularyCacheNeedsRebuild(); }, token);
        // The check runs as background work; the rebuild starts only when it is needed and the
        // model still exists.
        const bool needsRebuild = co_await check;
        if (needsRebuild && self) {
            const BootClock::time_point start = self->m_environment.now();
            auto rebuild = rebuildVocabularyCache(store, token);
            const qint64 terms = co_await rebuild;
            if (self) {
                // Measured on the environment's clock and rounded to whole milliseconds for the
                // log.
                const double elapsed
                    = std::chrono::duration<double, std::milli>(self->m_environment.now() - start).count();
                self->log(QStringLiteral("Vocabulary cache rebuilt: %1 terms, %2 ms")
                              .arg(terms)
                              .arg(qint64(std::round(elapsed))),
                          DebugLogLevel::info);
            }
        }
    } catch (const CancellationError &) {
    } catch (const std::exception &error) {
        // Failures are logged as warnings only; cancellation ends silently.
        if (self)
            self->log(QStringLiteral("Vocabulary cache rebuild failed: ") + errorDescription(error),
                      DebugLogLevel::warning);
    }
    // Cleared after success, failure and cancellation alike.
    if (self)
        self->m_vocabularyCacheMaintenanceTask = {};
}

// ---- Read-ahead ---------------------------------------------------------------------------

void SearchViewModel::prepareSearches()
{
    // At most one read-ahead runs. Once it has finished, another call starts a new one.
    if (isPreparingSearches())
        return;
    // Reads on the search connection as it is at the moment of the call.
    m_readAheadTask = TaskHandle<>::start(&SearchViewModel::readAhead, QPointer<SearchViewModel>(this), m_store);
}

QCoro::Task<void> SearchViewModel::readAhead(CancellationToken token, QPointer<SearchViewModel> self,
                                             std::shared_ptr<SQLiteIndexStore> store)
{
    // The handle is not cleared here; a finished handle already makes isPreparingSearches() false.
    try {
        // What it reads is what the person's first search waits on.
        auto reading = withUserInitiatedWork([store] { store->prepareSearches(); }, token);
        co_await reading;
    } catch (const CancellationError &) {
    } catch (const std::exception &error) {
        // The first search reads what was not read ahead, and reports its own failure.
        if (self)
            self->log(QStringLiteral("Search read-ahead failed: ") + errorDescription(error), DebugLogLevel::warning);
    }
}

// ---- Spelling suggestion -----------------------------------------------------------------

void SearchViewModel::startSpellingSuggestionIfEligible(const QString &query,
                                                        const std::optional<SearchQueryPlan> &plan,
                                                        qint64 committedResultCount)
{
    // Needs a Boolean plan and fewer than three committed rows: two rows start a lookup, three do
    // not.
    if (committedResultCount >= spellingSuggestionResultThreshold || !plan)
        return;
    m_spellingSuggestionTask = TaskHandle<>::start(&SearchViewModel::suggestSpelling,
                                                   QPointer<SearchViewModel>(this), query, *plan);
}

QCoro::Task<void> SearchViewModel::suggestSpelling(CancellationToken token, QPointer<SearchViewModel> self,
                                                   QString query, SearchQueryPlan plan)
{
    if (!self)
        co_return;
    auto wait = self->m_environment.sleep(spellingSuggestionDelay, token);
    try {
        co_await wait;
    } catch (const CancellationError &) {
    }
    // Both before and after the lookup, the suggestion is kept only while the trimmed current
    // query is still the one it was made for.
    if (!self || token.isCancelled() || self->m_query.trimmed() != query)
        co_return;
    // Uses the narrowing in force at lookup time, not at commit time.
    auto lookup = SpellingSuggestion::replacement(query, plan, self->effectiveResultFilters(), self->m_store,
                                                  self->m_debugConsole, token);
    const std::optional<QString> suggestion = co_await lookup;
    if (!self || token.isCancelled() || self->m_query.trimmed() != query)
        co_return;
    // An empty lookup result clears any earlier suggestion.
    self->setSpellingSuggestion(suggestion);
}

// ---- Narrowing shared by the pipelines ---------------------------------------------------

SearchResultFilters SearchViewModel::effectiveResultFilters() const
{
    // Recomputed on every call from the requested narrowing and the disabled types. The four
    // helpers below all go through it, so they share one narrowing.
    return MailResultNarrowing::effectiveFilters(m_requestedResultFilters, m_disabledFileTypes);
}

bool SearchViewModel::filtersPermitMailResults() const
{
    return MailResultNarrowing::filtersPermitMailResults(effectiveResultFilters());
}

bool SearchViewModel::mailFacetPermitted() const
{
    return MailResultNarrowing::mailFacetPermitted(effectiveResultFilters());
}

MailSearchFilters SearchViewModel::narrowedMailFilters(const MailSearchFilters &filters) const
{
    return MailResultNarrowing::narrowedMailFilters(filters, effectiveResultFilters());
}

QList<SearchResult> SearchViewModel::mailResultsApplyingFilters(const QList<SearchResult> &rows) const
{
    return MailResultNarrowing::mailResultsApplyingFilters(rows, effectiveResultFilters());
}

// ---- Publishing --------------------------------------------------------------------------

namespace {

// Assigns and emits only when the value differs. For example, two calls of setIsSearching(false)
// emit once.
template<typename T, typename Signal>
void publish(SearchViewModel *model, T &field, T value, Signal changed)
{
    if (field == value)
        return;
    field = std::move(value);
    emit(model->*changed)();
}

}

void SearchViewModel::setResults(QList<SearchResult> results)
{
    // Unlike the other setters, this emits even for equal rows. The replaced rows go to the
    // duplicate lookup so that unchanged rows keep their marks at once.
    const QList<SearchResult> previous = std::exchange(m_results, std::move(results));
    emit resultsChanged();
    scheduleDuplicateLookup(previous);
}

void SearchViewModel::setTotalResultCount(qint64 count)
{
    publish(this, m_totalResultCount, count, &SearchViewModel::totalResultCountChanged);
}

void SearchViewModel::setAvailableFileTypes(QStringList types)
{
    publish(this, m_availableFileTypes, std::move(types), &SearchViewModel::availableFileTypesChanged);
}

void SearchViewModel::setFileTypeFacetCounts(QHash<QString, qint64> counts)
{
    publish(this, m_fileTypeFacetCounts, std::move(counts), &SearchViewModel::fileTypeFacetCountsChanged);
}

void SearchViewModel::setMailFacetCount(qint64 count)
{
    publish(this, m_mailFacetCount, count, &SearchViewModel::mailFacetCountChanged);
}

void SearchViewModel::setCommittedQuery(QString query)
{
    publish(this, m_committedQuery, std::move(query), &SearchViewModel::committedQueryChanged);
}

void SearchViewModel::setActiveHighlightTerms(QStringList terms)
{
    publish(this, m_activeHighlightTerms, std::move(terms), &SearchViewModel::activeHighlightTermsChanged);
}

void SearchViewModel::setSpellingSuggestion(std::optional<QString> suggestion)
{
    publish(this, m_spellingSuggestion, std::move(suggestion), &SearchViewModel::spellingSuggestionChanged);
}

void SearchViewModel::setParseError(std::optional<QString> error)
{
    publish(this, m_parseError, std::move(error), &SearchViewModel::parseErrorChanged);
}

void SearchViewModel::setIsSearching(bool searching)
{
    publish(this, m_isSearching, searching, &SearchViewModel::isSearchingChanged);
}

void SearchViewModel::setIsLoadingMore(bool loading)
{
    publish(this, m_isLoadingMore, loading, &SearchViewModel::isLoadingMoreChanged);
}

void SearchViewModel::setLoadMoreError(std::optional<QString> error)
{
    publish(this, m_loadMoreError, std::move(error), &SearchViewModel::loadMoreErrorChanged);
}

void SearchViewModel::setIsRefining(bool refining)
{
    publish(this, m_isRefining, refining, &SearchViewModel::isRefiningChanged);
}

void SearchViewModel::setProgressState(SearchProgressState state)
{
    publish(this, m_progressState, std::move(state), &SearchViewModel::progressStateChanged);
}

void SearchViewModel::setSearchHistory(QStringList history)
{
    publish(this, m_searchHistory, std::move(history), &SearchViewModel::searchHistoryChanged);
}

void SearchViewModel::setSavedSearches(QList<SavedSearch> searches)
{
    publish(this, m_savedSearches, std::move(searches), &SearchViewModel::savedSearchesChanged);
}

void SearchViewModel::setDuplicateMatches(QHash<qint64, DuplicateMatchInfo> matches)
{
    publish(this, m_duplicateMatches, std::move(matches), &SearchViewModel::duplicateMatchesChanged);
}
