/*
 * Fills the result list with recently indexed documents and mail when there is no query to run.
 * loadRecentDocuments reads the count, rows, available types, per-type facet counts and mail from
 * the index store one awaited call after another, and collects them in a RecentListing. Only when
 * every read succeeds and the generation is still current does it clear the query state and
 * publish rows and facets. A background refresh or a load-more keeps the rows on screen in their
 * order, and an unchanged background refresh publishes no new rows.
 */
#include "App/Search/SearchViewModel.h"

#include "App/Search/SearchResultAssembly.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithUserInitiatedWork.h"

namespace {

// Everything the listing read, committed together or not at all.
struct RecentListing {
    qint64 documentCount = 0;
    QList<SearchResult> documents;
    QStringList availableTypes;
    QHash<QString, qint64> typeCounts;
    qint64 mailCount = 0;
    QList<SearchResult> mail;
};

}

QCoro::Task<void> SearchViewModel::loadRecentDocuments(QString reason, quint64 generation, CancellationToken token)
{
    // The view model may be destroyed while a read is awaited; self then turns null, and the check
    // after each await ends the task.
    QPointer<SearchViewModel> self(this);
    const bool background = isBackgroundReason(reason);
    const qint64 previousTotal = m_totalResultCount;
    // Progress is shown only for the current generation, and only when that search is not a
    // background one.
    if (isCurrent(generation) && !m_currentSearchIsBackground) {
        setProgressState({QStringLiteral("Search"),
                          m_isLoadingMore ? QStringLiteral("Loading more recent files")
                                          : QStringLiteral("Loading recent documents"),
                          QStringLiteral("clock.arrow.circlepath"), std::nullopt});
    }

    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    // The filters are taken afresh for each call, as the narrowing stands at that moment.
    const auto listingFilters = [this] { return effectiveResultFilters(); };
    // Facet counts drop the chosen file types and the location, so each sidebar row counts its own
    // matches rather than only the selected slice.
    const auto facetFilters = [this] {
        SearchResultFilters filters = SearchResultFilters::empty.merged(effectiveResultFilters());
        filters.allowedFileTypes.clear();
        filters.rootPathPrefix.reset();
        return filters;
    };

    RecentListing listing;
    // The exception is kept and examined after the try block, so every failure path passes the
    // same self and generation checks.
    std::exception_ptr failure;
    try {
        auto count = withUserInitiatedWork(
            [store, filters = listingFilters()] { return store->countRecentDocuments(filters); }, token);
        listing.documentCount = co_await count;
        if (!self)
            co_return;
        auto documents = withUserInitiatedWork(
            [store, filters = listingFilters(), limit = m_currentLimit, sort = m_tableSort] {
                return store->recentDocuments(filters, limit, 0, sort);
            },
            token);
        listing.documents = co_await documents;
        if (!self)
            co_return;
        auto types = withUserInitiatedWork(
            [store, filters = listingFilters()] { return store->availableFileTypes(std::nullopt, filters); }, token);
        listing.availableTypes = co_await types;
        if (!self)
            co_return;
        auto counts = withUserInitiatedWork(
            [store, filters = facetFilters()] { return store->fileTypeCounts(std::nullopt, filters); }, token);
        listing.typeCounts = co_await counts;
        if (!self)
            co_return;
        // The mail count is read only when the mail facet is permitted; otherwise it stays 0.
        if (mailFacetPermitted()) {
            auto mailCount = withUserInitiatedWork([store] { return store->mailMessageCount(); }, token);
            listing.mailCount = co_await mailCount;
            if (!self)
                co_return;
        }
        if (filtersPermitMailResults()) {
            auto mail = withUserInitiatedWork([store] { return store->recentMailMessages(recentMailLimit); }, token);
            const QList<SearchResult> recentMail = co_await mail;
            if (!self)
                co_return;
            // The store returns at most recentMailLimit messages before filtering, so the total
            // below counts at most that many mail rows.
            listing.mail = mailResultsApplyingFilters(recentMail);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        try {
            // Cancellation ends the task silently; any other error is reported only if no newer
            // search has started.
            std::rethrow_exception(failure);
        } catch (const CancellationError &) {
        } catch (const std::exception &error) {
            if (isCurrent(generation))
                failSearch(error, reason, QStringLiteral("Search refresh failed"));
        }
        co_return;
    }
    if (!isCurrent(generation))
        co_return;

    // A recent listing has no query, so the parse error, highlight terms, boolean state and cached
    // AI results from the last query are cleared.
    setParseError(std::nullopt);
    setLoadMoreError(std::nullopt);
    setActiveHighlightTerms({});
    m_currentBooleanPlan.reset();
    m_committedBooleanState.reset();
    m_lastAIResults.clear();
    setCommittedQuery(QString());
    setTotalResultCount(listing.documentCount + listing.mail.size());

    QList<SearchResult> rows;
    if (listing.mail.isEmpty())
        rows = listing.documents;
    else if (std::holds_alternative<ResultSortOrder::Relevance>(m_tableSort.order))
        rows = SearchResultAssembly::mergeRelevanceResults(listing.documents, listing.mail);
    else
        rows = sorted(listing.documents + listing.mail, m_tableSort);
    // For a background refresh or a load-more, rows already shown keep their visible order.
    if (background || reason == u"load-more")
        rows = SearchResultAssembly::preservingVisibleOrder(m_results, rows);
    // An identical background result skips setResults and only runs the duplicate lookup again on
    // the rows already shown.
    const bool rowsUntouched = background && rows == m_results;
    m_lastResultsCommitReason = reason;
    if (rowsUntouched)
        scheduleDuplicateLookup(m_results);
    else
        setResults(std::move(rows));

    setAvailableFileTypes(listing.availableTypes);
    setFileTypeFacetCounts(listing.typeCounts);
    setMailFacetCount(listing.mailCount);
    setSpellingSuggestion(std::nullopt);

    // The log is skipped for query-changed loads, and for a background refresh that changed
    // neither the rows nor the total.
    if (reason != u"query-changed" && !(background && rowsUntouched && m_totalResultCount == previousTotal)) {
        log(QStringLiteral("Loaded ") + QString::number(m_results.size()) + QStringLiteral(" of ")
                + QString::number(m_totalResultCount) + QStringLiteral(" recent indexed items (")
                + QString::number(listing.mail.size()) + QStringLiteral(" mail)"),
            DebugLogLevel::info);
    }
}
