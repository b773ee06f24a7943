/*
 * Holds the fixed list of queries the bench times, and follows the search model's path from typed
 * text to a Boolean store call. prepareSearch strips the operators, turns away queries that would
 * search no files, and compiles the rest into a plan with filters. runSearch hands the prepared
 * search to the store for one relevance-ordered bundle.
 */
#include "SearchBenchQueries.h"

#include "Model/ResultSortOrder.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParser.h"
#include "Store/SQLiteIndexStore.h"

namespace SearchBenchQueries {

const std::vector<BenchQuery> &benchQueries()
{
    // Built once on first call and kept for the process, so every caller gets the same vector in
    // the same order.
    static const std::vector<BenchQuery> queries = [] {
        const auto q = [](const char *kind, const char *text) {
            return BenchQuery {QString::fromUtf8(kind), QString::fromUtf8(text)};
        };
        return std::vector<BenchQuery> {
            q("word-common", "agreement"),
            q("word-common", "court"),
            q("word-common", "payment"),
            q("word-common", "Müller"),
            q("word-rare", "subrogation"),
            q("word-rare", "replevin"),
            q("word-rare", "interpleader"),
            q("word-rare", "Pétursdóttir"),
            q("word-rare", "champerty"),
            q("and", "contract breach"),
            q("and", "plaintiff deposition"),
            q("and", "lease tenant rent"),
            q("and", "Zürich invoice"),
            q("or", "indemnification OR indemnity"),
            q("or", "affidavit OR declaration"),
            q("or", "tort OR negligence"),
            q("or", "Kraków OR Malmö"),
            q("not", "contract NOT draft"),
            q("not", "settlement NOT confidential"),
            q("not", "invoice NOT paid"),
            q("not", "estoppel NOT laches"),
            q("phrase", "\"breach of contract\""),
            q("phrase", "\"statute of limitations\""),
            q("phrase", "\"summary judgment\""),
            q("phrase", "\"São Paulo\""),
            q("prefix", "indemn*"),
            q("prefix", "deposit*"),
            q("prefix", "litig*"),
            q("prefix", "Schrö*"),
            q("near", "breach NEAR/5 contract"),
            q("near", "motion NEAR/5 dismiss"),
            q("near", "payment NEAR/5 overdue"),
            q("near", "Müller NEAR/5 lease"),
            q("in", "in:Pleadings motion"),
            q("in", "in:Müller agreement"),
            q("in", "in:Downloads invoice"),
            q("in", "in:2019 settlement"),
        };
    }();
    return queries;
}

std::optional<PreparedSearch> prepareSearch(const QString &typed)
{
    // Operators such as in:, from: and to: are taken out here. Only the remaining text is
    // compiled, and only the in: path terms are carried on.
    const SearchOperatorParser::ParseResult operators = SearchOperatorParser::parse(typed);
    const QString cleaned = operators.query.trimmed();
    // A from: or to: query limits the search to mail, so no file search is prepared for it.
    if (operators.filters.isMailOnly() || cleaned.isEmpty())
        return std::nullopt;
    // Query text made only of noise words would match nothing useful, so it is treated like an
    // empty query.
    if (SearchQueryCompiler::nodeIsOnlyNoise(SearchQueryParser().parse(cleaned)))
        return std::nullopt;

    // The two filter members are value-initialised here and filled in below.
    PreparedSearch search {SearchQueryPlan::make(cleaned), {}, {}};
    // Only the path terms come from the operators; every other filter stays at its default.
    SearchResultFilters inFolders;
    inFolders.pathTerms = operators.filters.pathTerms;
    search.resultFilters = SearchResultFilters::empty.merged(inFolders);
    // The facet filters start as a copy of the result filters, then drop the allowed file types
    // and the root folder.
    search.facetFilters = search.resultFilters;
    search.facetFilters.allowedFileTypes.clear();
    search.facetFilters.rootPathPrefix.reset();
    return search;
}

BooleanSearchBundle runSearch(SQLiteIndexStore &store, const PreparedSearch &search, qint64 limit)
{
    return store.booleanSearchBundle(search.plan, search.resultFilters, search.facetFilters, limit, true,
                                     ResultSortOrder::relevance());
}

}
