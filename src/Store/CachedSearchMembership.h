#pragma once

#include "Model/SearchResultFilters.h"
#include "Query/SearchQueryPlan.h"
#include "Store/CachedRelevanceRanking.h"
#include "Store/SearchDocumentFacts.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

// Which set query the connection's temporary table search_set holds. The table stands
// for the set query only while the query text, its bindings and the search content
// version all still equal what they were when the table was filled.
//
// What searches worked out over the table stays with it, so that a second page of the
// same search (a load-more) does again only what the first did not: the figures of the
// bundle, the relevance ranking and the excerpts made so far. All of it describes the
// same matches at the same content version as the table, and goes when the table is
// refilled.
struct CachedSearchMembership {
    // The set query that stands for the plan's own while the table is current: 25
    // characters, no bindings.
    static QString membershipQuery() { return QStringLiteral("SELECT id FROM search_set"); }

    // Beside each member's id the table keeps the facts of its document row that the
    // bundle's tally and the relevance probes read for every member, taken as the row was
    // read to fill the table. file_type is NULL only for an id without a document row,
    // which the statements over documents never see either.
    static QString tableDefinition()
    {
        return QStringLiteral("CREATE TEMP TABLE search_set (id INTEGER PRIMARY KEY, file_type TEXT, "
                              "modified_at REAL, file_name TEXT);");
    }

    // The set query of the members that pass the filters of filteredTableFilters.
    static QString filteredTableQuery() { return QStringLiteral("SELECT id FROM search_set_filtered"); }

    // For the members of the membership query or of the filtered table, "FROM" and "WHERE"
    // clauses whose rows, named "d", are those members with their facts: a statement adds
    // its own conditions after "\n  AND ". None for any other set query.
    static std::optional<QString> factsOf(const SearchQueryPlan::SQLSetQuery &members)
    {
        if (!members.bindings.isEmpty())
            return std::nullopt;
        const QString all = QStringLiteral("\nFROM search_set AS d\nWHERE d.file_type IS NOT NULL");
        if (members.sql == membershipQuery())
            return all;
        if (members.sql == filteredTableQuery())
            return all + QStringLiteral("\n  AND d.id IN (SELECT id FROM search_set_filtered)");
        return std::nullopt;
    }

    SearchQueryPlan::SQLSetQuery query;
    // search_content_version as read just before the table was filled.
    qint64 dataVersion = 0;

    // A membership held in memory instead of in search_set: the members, ascending by id,
    // each with the facts of its document as of dataVersion. search_set then stands for
    // nothing, and only the searches of held members read the membership.
    struct HeldMember {
        qint64 id = 0;
        const SearchDocumentFacts::Fact *fact = nullptr;
    };
    std::optional<std::vector<HeldMember>> heldMembers;
    // The held members that pass the filters, for the last filters asked about.
    std::optional<std::pair<SearchResultFilters, std::vector<HeldMember>>> heldFiltered;

    struct BundleFigures {
        SearchResultFilters resultFilters;
        SearchResultFilters facetFilters;
        qint64 total = 0;
        QStringList availableFileTypes;
        QHash<QString, qint64> fileTypeCounts;
    };
    std::optional<BundleFigures> figures;

    // The filters under which the temporary table search_set_filtered holds the members,
    // when it holds them: the statements of one search then read the members that pass
    // the filters from it, instead of testing every member against the filters again.
    std::optional<SearchResultFilters> filteredTableFilters;

    std::optional<CachedRelevanceRanking> ranking;

    // Excerpts by document id for one expression pair; an empty text where the document
    // gave none.
    struct Excerpts {
        QString expression;
        std::optional<QString> completeWordExpression;
        QHash<qint64, QString> byDocument;
    };
    std::optional<Excerpts> excerpts;
};
