#pragma once

#include "App/AI/AISearchPlan.h"
#include "App/AI/AISearchPlanning.h"
#include "App/Search/SearchPreviewProviders.h"
#include "App/Search/SearchProgressState.h"
#include "App/Semantic/SemanticReranker.h"
#include "Model/DuplicateMatchInfo.h"
#include "Model/MailSearchFilters.h"
#include "Model/ResultSortOrder.h"
#include "Model/SavedSearch.h"
#include "Model/SearchMode.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/AISearchRankingContext.h"
#include "Query/AISearchResultCandidate.h"
#include "Query/SearchQueryPlan.h"
#include "Support/BootClock.h"
#include "Support/CancellationToken.h"
#include "Support/DebugLogLevel.h"
#include "Support/TaskHandle.h"
#include "Support/WallClock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct AISearchIntent;
class AppPreferences;
class DebugConsole;
class EmbeddingProviderResolving;
class SQLiteIndexStore;

// What the search model waits on and reads the time from. Tests put their own here, so
// that they see every wait asked for and decide when it ends.
struct SearchViewModelEnvironment {
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds duration, CancellationToken token)>;
    Sleep sleep;
    std::function<BootClock::time_point()> now = &BootClock::now;

    static SearchViewModelEnvironment standard();
};

// The one object that owns the search state the views show and runs every search. It
// lives on the main thread; whatever starts a search goes through scheduleSearch(), which
// cancels the running search and starts the next under a new generation. A search
// publishes only while its generation is the current one, so rows of a superseded search
// never reach the screen, and a failed search leaves the rows on screen as they were.
//
// Three connections: `store` (read-only) for every search and the recent-documents list,
// `previewStore` (read-only) for the preview and the identical-copy marks, `writeStore`
// for the vocabulary cache.
class SearchViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(SearchMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QList<SearchResult> results READ results NOTIFY resultsChanged)
    Q_PROPERTY(bool groupIdenticalCopies READ groupIdenticalCopies WRITE setGroupIdenticalCopies NOTIFY
                   groupIdenticalCopiesChanged)
    Q_PROPERTY(QString committedQuery READ committedQuery NOTIFY committedQueryChanged)
    Q_PROPERTY(qint64 totalResultCount READ totalResultCount NOTIFY totalResultCountChanged)
    Q_PROPERTY(QStringList availableFileTypes READ availableFileTypes NOTIFY availableFileTypesChanged)
    Q_PROPERTY(qint64 mailFacetCount READ mailFacetCount NOTIFY mailFacetCountChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(bool isRefining READ isRefining NOTIFY isRefiningChanged)
    Q_PROPERTY(QStringList activeHighlightTerms READ activeHighlightTerms NOTIFY activeHighlightTermsChanged)
    Q_PROPERTY(QStringList searchHistory READ searchHistory NOTIFY searchHistoryChanged)

public:
    using Environment = SearchViewModelEnvironment;
    // The current instant in seconds since 1970, as AI date phrases and the preview query
    // read it.
    using AINowProvider = std::function<double()>;

    static constexpr qint64 pageSize = 200;
    static constexpr qint64 mailSearchLimit = 200;
    static constexpr qint64 recentMailLimit = 50;
    static constexpr qint64 spellingSuggestionResultThreshold = 3;
    static constexpr qint64 spellingSuggestionMinimumTermLength = 4;
    static constexpr qint64 semanticRerankMinimumResults = 4;
    // How long typing must pause before its search runs.
    static constexpr std::chrono::milliseconds booleanDebounce {120};
    static constexpr std::chrono::milliseconds aiDebounce {250};

    // The reasons whose searches refresh what is shown without the person asking: they
    // never show the busy state, are not run in AI mode, and wait while a search runs.
    static const QSet<QString> &backgroundRefreshReasons();
    static bool isBackgroundReason(const QString &reason);

    // An absent write or preview connection is the search connection; an absent planner is
    // the heuristic planner; each AI request reads the time from `aiNowProvider` once;
    // without a resolver no search is re-ranked by meaning.
    SearchViewModel(std::shared_ptr<SQLiteIndexStore> store, std::shared_ptr<SQLiteIndexStore> writeStore,
                    std::shared_ptr<SQLiteIndexStore> previewStore, DebugConsole *debugConsole,
                    AppPreferences &preferences, qint64 semanticRerankMaximumResults = 2000,
                    Environment environment = Environment::standard(),
                    std::shared_ptr<AISearchPlanning> aiPlanner = nullptr,
                    AINowProvider aiNowProvider = &wallClockSeconds,
                    std::shared_ptr<EmbeddingProviderResolving> embeddingProviderResolver = nullptr,
                    QObject *parent = nullptr);
    ~SearchViewModel() override;

    // ---- Published state -----------------------------------------------------------------

    const QString &query() const { return m_query; }
    // Schedules a search ("query-changed") when the text differs from the current one.
    void setQuery(const QString &query);
    SearchMode mode() const { return m_mode; }
    // Schedules a search ("mode-changed") when the mode differs from the current one.
    void setMode(SearchMode mode);
    const QList<SearchResult> &results() const { return m_results; }
    const QHash<qint64, DuplicateMatchInfo> &duplicateMatches() const { return m_duplicateMatches; }
    bool groupIdenticalCopies() const { return m_groupIdenticalCopies; }
    void setGroupIdenticalCopies(bool group);
    const QString &committedQuery() const { return m_committedQuery; }
    qint64 totalResultCount() const { return m_totalResultCount; }
    const QStringList &availableFileTypes() const { return m_availableFileTypes; }
    const QHash<QString, qint64> &fileTypeFacetCounts() const { return m_fileTypeFacetCounts; }
    qint64 mailFacetCount() const { return m_mailFacetCount; }
    const std::optional<QString> &spellingSuggestion() const { return m_spellingSuggestion; }
    const std::optional<QString> &parseError() const { return m_parseError; }
    bool isSearching() const { return m_isSearching; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    const std::optional<QString> &loadMoreError() const { return m_loadMoreError; }
    bool isRefining() const { return m_isRefining; }
    const SearchProgressState &progressState() const { return m_progressState; }
    const QStringList &activeHighlightTerms() const { return m_activeHighlightTerms; }
    const QStringList &searchHistory() const { return m_searchHistory; }
    const QList<SavedSearch> &savedSearches() const { return m_savedSearches; }
    const std::optional<QString> &aiPlanSummary() const { return m_aiPlanSummary; }

    // ---- Plain state that the main window reads ------------------------------------------

    const std::optional<QString> &lastResultsCommitReason() const { return m_lastResultsCommitReason; }
    quint64 currentGeneration() const { return m_currentGeneration; }
    qint64 currentLimit() const { return m_currentLimit; }
    const ResultSortOrder &tableSort() const { return m_tableSort; }
    const SearchResultFilters &requestedResultFilters() const { return m_requestedResultFilters; }
    const QStringList &disabledFileTypes() const { return m_disabledFileTypes; }
    const std::optional<SearchQueryPlan> &currentBooleanPlan() const { return m_currentBooleanPlan; }
    // Whether a search task is running or waiting out its debounce.
    bool hasSearchTask() const { return m_searchTask.isValid(); }
    bool hasVocabularyCacheMaintenance() const { return m_vocabularyCacheMaintenanceTask.isValid(); }
    bool hasDuplicateLookup() const { return m_duplicateLookupTask.isValid(); }
    bool isLookingUpDuplicates() const
    {
        return m_duplicateLookupTask.isValid() && !m_duplicateLookupTask.isFinished();
    }
    bool isRerankingByMeaning() const { return m_deepRerankTask.isValid() && !m_deepRerankTask.isFinished(); }
    bool isWarmingEmbeddings() const { return m_warmCacheTask.isValid() && !m_warmCacheTask.isFinished(); }
    bool isSuggestingSpelling() const
    {
        return m_spellingSuggestionTask.isValid() && !m_spellingSuggestionTask.isFinished();
    }

    // ---- Scheduling ----------------------------------------------------------------------

    // The single entry of every search; returns at once.
    void scheduleSearch(const QString &reason);
    // Starts the search connection's read-ahead (SQLiteIndexStore::prepareSearches) on the
    // pool of work a person waits on, so that the first search typed finds what it reads
    // before answering already read; returns at once. For the moment the search side
    // opens, once the first search is scheduled: that one goes first. A search meanwhile
    // waits for the read-ahead instead of reading the same again. At most one runs at a
    // time; destroying the model cancels it.
    void prepareSearches();
    bool isPreparingSearches() const { return m_readAheadTask.isValid() && !m_readAheadTask.isFinished(); }
    // Reports a failed search: the fixed sentence for the person, the detail in the log.
    // The rows on screen stay. Callers have checked that the error is not a cancellation
    // and that their search is still current.
    void failSearch(const std::exception &error, const QString &reason, const QString &context);
    // Forgets history, saved searches, the query and the rows.
    void clearPersonalSearchData();

    // ---- Paging, sorting and narrowing ---------------------------------------------------

    void setTableSort(const ResultSortOrder &sort);
    void updateResultFilters(const SearchResultFilters &filters);
    void loadMoreResults();
    // The extensions of the enabled file-type groups; every other known extension is left
    // out of the searches.
    void setEnabledFileTypes(const QSet<QString> &enabledExtensions);

    // ---- History and saved searches ------------------------------------------------------

    void saveCurrentSearch(const std::optional<QString> &name = std::nullopt);
    void applySavedSearch(const SavedSearch &saved);
    void recordQuery(const QString &query);
    // Empties the history and forgets the stored one; saved searches stay.
    void clearSearchHistory();

    // ---- Identical copies ----------------------------------------------------------------

    // Keeps the marks of rows unchanged since `previous` at once, and asks the preview
    // connection for all marks of the shown rows a moment later.
    void scheduleDuplicateLookup(const QList<SearchResult> &previous);
    // One page of every indexed location of an identical-content group, in document id
    // order, whatever the current search and filters; read on the preview connection.
    // Throws the store's error or CancellationError.
    QCoro::Task<QList<SearchResult>> duplicateLocations(DuplicateGroupKey key, qint64 offset, qint64 limit,
                                                        CancellationToken token = CancellationToken());

    // ---- Preview ---------------------------------------------------------------------------

    // The query whose words the preview highlights.
    QString previewSearchQuery() const;
    // What the preview shows beside the selected result, read on the preview connection.
    QCoro::Task<QString> previewText(SearchResult result) const;
    QCoro::Task<std::optional<MailMessage>> mailMessage(SearchResult result) const;
    QCoro::Task<std::optional<double>> lastIndexedAt(QString path) const;
    QCoro::Task<std::optional<QString>> extractionNotes(QString path) const;
    QCoro::Task<IndexedPagePreview> indexedPagePreview(SearchResult result) const;

    // ---- Helpers shared by the pipelines -------------------------------------------------

    // The requested narrowing with the disabled file types as its excluded types.
    SearchResultFilters effectiveResultFilters() const;
    bool filtersPermitMailResults() const;
    bool mailFacetPermitted() const;
    MailSearchFilters narrowedMailFilters(const MailSearchFilters &filters) const;
    QList<SearchResult> mailResultsApplyingFilters(const QList<SearchResult> &rows) const;

    // ---- AI search -------------------------------------------------------------------------

    // The mail narrowing of a natural-language request under `filters`, the filters the AI
    // step is about to apply; none when its mail is not to be searched.
    std::optional<MailSearchFilters> aiMailFilters(const AISearchIntent &intent,
                                                   const SearchResultFilters &filters) const;

    // ---- Semantic re-ranking ---------------------------------------------------------------

    // "veltora.semanticRerank"; on when nothing is stored.
    bool isSemanticRerankEnabled() const;
    // Results whose file names score strongly against the terms first (the higher score
    // first), then the others, each group in its given order.
    static QList<SearchResult> preservingStrongTitles(const QList<SearchResult> &results, const QStringList &terms);

signals:
    void queryChanged();
    void modeChanged();
    void resultsChanged();
    void duplicateMatchesChanged();
    void groupIdenticalCopiesChanged();
    void committedQueryChanged();
    void totalResultCountChanged();
    void availableFileTypesChanged();
    void fileTypeFacetCountsChanged();
    void mailFacetCountChanged();
    void spellingSuggestionChanged();
    void parseErrorChanged();
    void isSearchingChanged();
    void isLoadingMoreChanged();
    void loadMoreErrorChanged();
    void isRefiningChanged();
    void progressStateChanged();
    void activeHighlightTermsChanged();
    void searchHistoryChanged();
    void savedSearchesChanged();
    void aiPlanSummaryChanged();

private:
    // Everything a Boolean search found, handed from the pipeline to the commit.
    struct BooleanSearchOutcome {
        QString query;
        QString reason;
        quint64 generation = 0;
        BootClock::time_point start;
        QString cleanedQuery;
        std::optional<SearchQueryPlan> plan;
        bool mailOnly = false;
        QList<SearchResult> fileResults;
        qint64 fileTotal = 0;
        QStringList availableTypes;
        QHash<QString, qint64> typeCounts;
        QList<SearchResult> mailResults;
        qint64 mailCount = 0;
        QList<SearchResult> ocrResults;
        // The query held only words the index cannot hold: nothing was searched.
        bool nothingSearchable = false;
    };

    static QCoro::Task<void> runSearch(CancellationToken token, QPointer<SearchViewModel> self, QString reason,
                                       QString query, SearchMode mode, quint64 generation);
    QCoro::Task<void> performBooleanSearch(QString query, QString reason, quint64 generation,
                                           CancellationToken token);
    QCoro::Task<void> runBooleanSteps(BooleanSearchOutcome &outcome, CancellationToken token);
    void commitBooleanSearch(BooleanSearchOutcome outcome);
    QCoro::Task<void> loadRecentDocuments(QString reason, quint64 generation, CancellationToken token);

    void maintainVocabularyCacheIfNeeded();
    static QCoro::Task<void> maintainVocabularyCache(CancellationToken token, QPointer<SearchViewModel> self);
    static QCoro::Task<void> readAhead(CancellationToken token, QPointer<SearchViewModel> self,
                                       std::shared_ptr<SQLiteIndexStore> store);
    void startSpellingSuggestionIfEligible(const QString &query, const std::optional<SearchQueryPlan> &plan,
                                           qint64 committedResultCount);
    static QCoro::Task<void> suggestSpelling(CancellationToken token, QPointer<SearchViewModel> self,
                                             QString query, SearchQueryPlan plan);
    static QCoro::Task<void> lookUpDuplicates(CancellationToken token, QPointer<SearchViewModel> self,
                                              QList<SearchResult> rows, qint64 generation);

    void loadSearchPreferences();
    void persistSavedSearches();

    // ---- Semantic re-ranking (SearchViewModelSemanticRerank.cpp) ----------------------------

    // Re-orders the committed page of file results by meaning when the search allows it: at
    // once from the remembered order when the same query found the same files, else in a
    // task 0.3 s later.
    void startDeepRerankIfEligible(const QString &cleanedQuery, const std::optional<SearchQueryPlan> &plan,
                                   bool requiresMailOnly, const QList<SearchResult> &fileResults,
                                   const QList<SearchResult> &mailResults, qint64 total, quint64 generation);
    static QCoro::Task<void> rerankByMeaning(CancellationToken token, QPointer<SearchViewModel> self,
                                             QString cleanedQuery, SearchQueryPlan plan,
                                             QList<SearchResult> fileResults, quint64 generation);
    // Whether a re-rank task may still publish: its search is the one on screen, or a
    // background refresh committed the same files for the same query.
    bool isRerankCurrent(const CancellationToken &token, const QString &cleanedQuery, const QSet<qint64> &fileIDs,
                         quint64 generation) const;
    // File rows re-ordered, joined with mail rows by the table's order, and published.
    void publishReordered(const QList<SearchResult> &files, const QList<SearchResult> &mail);
    QList<SearchResult> shownMailRows() const;
    // The file rows on screen in the order (and with the ranks) of `fused`.
    QList<SearchResult> inFusedOrder(const QList<SearchResult> &fused) const;

    // ---- AI search (SearchViewModelAI*.cpp) ------------------------------------------------

    // How one run of planned queries reports its progress.
    struct AIQueryProgress {
        QString title;
        QString detail;
        double base = 0;
        double span = 0;
    };

    // The AI pipeline: plans the request and runs its plans; reports its own failures. The
    // clock is read once, here: the planner and every later stage read the request at
    // that moment `now`.
    QCoro::Task<void> performAISearch(QString query, QString reason, quint64 generation, CancellationToken token);
    // Runs one plan and commits what it found.
    QCoro::Task<void> performAISearch(QString query, QString reason, quint64 generation, AISearchPlan aiPlan,
                                      double now, CancellationToken token);
    void commitAISearch(const QString &query, const QString &reason, const AISearchPlan &aiPlan,
                        const AISearchIntent &intent, const QStringList &fallbackQueries,
                        QList<SearchResult> outcome);
    // Lines on a few documents or messages that the request's firm constraints match, for
    // a planner's prompt.
    QCoro::Task<QStringList> aiPlanningContext(QString request, double now, CancellationToken token);
    // The hits of the queries in the AI candidate order, each document once.
    QCoro::Task<QList<SearchResult>> executeAIQueries(QStringList queries, QString originalQuery,
                                                      AISearchRankingContext rankingContext,
                                                      SearchResultFilters filters, quint64 generation,
                                                      AIQueryProgress progress, double now, CancellationToken token);
    // The newest documents and messages under the filters, in the AI candidate order.
    QCoro::Task<QList<SearchResult>> decoratedAIRecentDocuments(SearchResultFilters filters,
                                                                AISearchRankingContext rankingContext, double now,
                                                                CancellationToken token);
    static QList<SearchResult> orderedCandidates(const QHash<qint64, AISearchResultCandidate> &candidates);
    // The request read at the moment `now`, or at the model's time, in the person's
    // calendar.
    AISearchIntent aiIntent(const QString &request, double now) const;
    AISearchIntent aiIntent(const QString &request) const;
    void setAIPlanSummary(std::optional<QString> summary);

    bool isCurrent(quint64 generation) const { return generation == m_currentGeneration; }
    void log(const QString &message, DebugLogLevel level) const;
    // Every assignment of the rows schedules the identical-copy lookup with the rows it
    // replaced.
    void setResults(QList<SearchResult> results);
    void setTotalResultCount(qint64 count);
    void setAvailableFileTypes(QStringList types);
    void setFileTypeFacetCounts(QHash<QString, qint64> counts);
    void setMailFacetCount(qint64 count);
    void setCommittedQuery(QString query);
    void setActiveHighlightTerms(QStringList terms);
    void setSpellingSuggestion(std::optional<QString> suggestion);
    void setParseError(std::optional<QString> error);
    void setIsSearching(bool searching);
    void setIsLoadingMore(bool loading);
    void setLoadMoreError(std::optional<QString> error);
    void setIsRefining(bool refining);
    void setProgressState(SearchProgressState state);
    void setSearchHistory(QStringList history);
    void setSavedSearches(QList<SavedSearch> searches);
    void setDuplicateMatches(QHash<qint64, DuplicateMatchInfo> matches);

    // Published.
    QString m_query;
    SearchMode m_mode = SearchMode::boolean;
    QList<SearchResult> m_results;
    QHash<qint64, DuplicateMatchInfo> m_duplicateMatches;
    bool m_groupIdenticalCopies = true;
    QString m_committedQuery;
    qint64 m_totalResultCount = 0;
    QStringList m_availableFileTypes;
    QHash<QString, qint64> m_fileTypeFacetCounts;
    qint64 m_mailFacetCount = 0;
    std::optional<QString> m_spellingSuggestion;
    std::optional<QString> m_parseError;
    bool m_isSearching = false;
    bool m_isLoadingMore = false;
    std::optional<QString> m_loadMoreError;
    bool m_isRefining = false;
    SearchProgressState m_progressState;
    QStringList m_activeHighlightTerms;
    QStringList m_searchHistory;
    QList<SavedSearch> m_savedSearches;
    std::optional<QString> m_aiPlanSummary;

    // Connections and services.
    std::shared_ptr<SQLiteIndexStore> m_store;
    std::shared_ptr<SQLiteIndexStore> m_previewStore;
    std::shared_ptr<SQLiteIndexStore> m_writeStore;
    DebugConsole *m_debugConsole;
    SearchPreviewProviders m_previewProviders;
    AppPreferences &m_preferences;
    Environment m_environment;
    qint64 m_semanticRerankMaximumResults;

    // Tasks.
    TaskHandle<> m_searchTask;
    std::optional<QString> m_pendingBackgroundRefreshReason;
    TaskHandle<> m_spellingSuggestionTask;
    TaskHandle<> m_vocabularyCacheMaintenanceTask;
    TaskHandle<> m_readAheadTask;
    TaskHandle<> m_duplicateLookupTask;
    qint64 m_duplicateLookupGeneration = 0;

    // What the shown rows were computed from.
    std::optional<std::pair<QString, QSet<qint64>>> m_committedBooleanState;
    qint64 m_currentLimit = pageSize;
    SearchResultFilters m_requestedResultFilters;
    QStringList m_disabledFileTypes;
    std::optional<SearchQueryPlan> m_currentBooleanPlan;
    ResultSortOrder m_tableSort = ResultSortOrder::relevance();
    QList<SearchResult> m_lastAIResults;
    quint64 m_currentGeneration = 0;
    bool m_currentSearchIsBackground = false;
    std::optional<QString> m_lastResultsCommitReason;

    // AI search.
    std::shared_ptr<AISearchPlanning> m_aiPlanner;
    AINowProvider m_aiNowProvider;

    // Semantic re-ranking.
    std::shared_ptr<EmbeddingProviderResolving> m_embeddingProviderResolver;
    SemanticReranker m_semanticReranker;
    TaskHandle<> m_deepRerankTask;
    TaskHandle<> m_warmCacheTask;
    std::optional<QString> m_lastDeepRerankQuery;
    QSet<qint64> m_lastDeepRerankIDSet;
    QList<qint64> m_lastDeepRerankOrder;
    bool m_loggedEmbeddingFailure = false;
};
