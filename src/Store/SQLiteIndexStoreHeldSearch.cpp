#include "Store/SQLiteIndexStore.h"

#include "Model/SearchResultFilters.h"
#include "Query/SearchQueryCompiler.h"
#include "Store/FileTypeTally.h"
#include "Store/MatchTally.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteStatement.h"
#include "Store/SearchStatementValues.h"

#include <QByteArrayView>

#include <sqlite3.h>

#include <algorithm>

namespace {

using HeldMember = CachedSearchMembership::HeldMember;
using SearchStatementValues::textBindings;

std::vector<qint64> rowIDs(const SQLiteConnection &connection, const QString &sql, const QStringList &bindings)
{
    std::vector<qint64> ids;
    connection.forEachRow(sql, textBindings(bindings), [&](const SQLiteStatement &statement) {
        ids.push_back(sqlite3_column_int64(statement.handle(), 0));
    });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The same key as the recent listing's statement: 0 for a name that holds one of the
// terms, trimmed and lower-cased, as LIKE finds it.
class ListingKey {
public:
    explicit ListingKey(const QStringList &terms)
    {
        for (const QString &term : terms) {
            const QString word = term.trimmed().toLower();
            if (!word.isEmpty())
                m_words.append(SearchDocumentFacts::foldedASCII(word.toUtf8()));
        }
    }
    int of(const SearchDocumentFacts::Fact &fact) const
    {
        for (const QByteArray &word : m_words) {
            if (QByteArrayView(fact.foldedFileName).indexOf(word) >= 0)
                return 0;
        }
        return 1;
    }

private:
    QList<QByteArray> m_words;
};

}

bool SQLiteIndexStore::holdSearchMembership(const SearchQueryPlan &plan)
{
    const SearchQueryPlan::SQLSetQuery &setQuery = plan.setQuery;
    const qint64 version = searchContentVersion();
    m_searchFacts.refresh(*m_connection, version);
    if (!m_searchFacts.isRegular())
        return false;
    if (m_cachedSearchMembership && m_cachedSearchMembership->heldMembers
        && m_cachedSearchMembership->query == setQuery && m_cachedSearchMembership->dataVersion == version)
        return true;

    m_cachedSearchMembership.reset();
    // As the membership table is filled: by the tree's one full-text match where it has
    // one, now without reading a document row, else by the set query as it stands. An id
    // without a document row is a member with no facts, which nothing reads.
    std::vector<HeldMember> members;
    const SearchQueryCompiler compiler;
    std::optional<SearchQueryCompiler::OneMatch> oneMatch;
    if (compiler.compile(plan.root) == setQuery)
        oneMatch = compiler.compileAsOneMatch(plan.root);
    const std::vector<SearchDocumentFacts::Fact> &facts = m_searchFacts.all();
    if (oneMatch && oneMatch->excludes) {
        const std::vector<qint64> excluded = rowIDs(*m_connection, oneMatch->fullTextRows, oneMatch->bindings);
        auto next = excluded.cbegin();
        for (const SearchDocumentFacts::Fact &fact : facts) {
            while (next != excluded.cend() && *next < fact.id)
                ++next;
            if (fact.searchable && (next == excluded.cend() || *next != fact.id))
                members.push_back({fact.id, &fact});
        }
    } else {
        const std::vector<qint64> ids = oneMatch
            ? rowIDs(*m_connection, oneMatch->fullTextRows, oneMatch->bindings)
            : rowIDs(*m_connection, QStringLiteral("SELECT id FROM (") + setQuery.sql + QStringLiteral(");"),
                     setQuery.bindings);
        members.reserve(ids.size());
        // Both ascending: one walk finds every id's facts.
        auto fact = facts.cbegin();
        for (const qint64 id : ids) {
            while (fact != facts.cend() && fact->id < id)
                ++fact;
            if (fact != facts.cend() && fact->id == id && (!oneMatch || fact->searchable))
                members.push_back({id, &*fact});
        }
    }
    CachedSearchMembership &membership = m_cachedSearchMembership.emplace();
    membership.query = setQuery;
    membership.dataVersion = version;
    membership.heldMembers = std::move(members);
    return true;
}

const std::vector<HeldMember> &SQLiteIndexStore::heldFilteredMembers(const SearchResultFilters &filters)
{
    CachedSearchMembership &membership = *m_cachedSearchMembership;
    if (filters.isEmpty())
        return *membership.heldMembers;
    if (!membership.heldFiltered || membership.heldFiltered->first != filters) {
        const SearchDocumentFacts::Filter filter(filters);
        std::vector<HeldMember> passing;
        for (const HeldMember &member : *membership.heldMembers) {
            if (filter.passes(*member.fact))
                passing.push_back(member);
        }
        membership.heldFiltered.emplace(filters, std::move(passing));
    }
    return membership.heldFiltered->second;
}

MatchTally SQLiteIndexStore::tallyHeldMembers(const std::vector<HeldMember> &members,
                                              const SearchResultFilters &filters,
                                              const std::optional<QStringList> &listingTerms) const
{
    const std::optional<SearchDocumentFacts::Filter> filter
        = filters.isEmpty() ? std::nullopt : std::optional(SearchDocumentFacts::Filter(filters));
    std::optional<ListingKey> key;
    MatchTally tally;
    if (listingTerms) {
        key.emplace(*listingTerms);
        tally.listingOrder.emplace();
        tally.listingOrder->reserve(members.size());
    }
    const QList<QByteArray> &upperCaseTypes = m_searchFacts.upperCaseTypes();
    std::vector<qint64> typeCounts(size_t(upperCaseTypes.size()), 0);
    for (const HeldMember &member : members) {
        const SearchDocumentFacts::Fact &fact = *member.fact;
        if (filter && !filter->passes(fact))
            continue;
        ++tally.total;
        ++typeCounts[size_t(fact.typeIndex)];
        if (key)
            tally.listingOrder->push_back({key->of(fact), fact.modifiedAt, member.id});
    }
    FileTypeTally types;
    for (qsizetype type = 0; type < upperCaseTypes.size(); ++type) {
        if (typeCounts[size_t(type)] > 0)
            types.countUpperCase(upperCaseTypes[type], typeCounts[size_t(type)]);
    }
    tally.types = types.inTypeListOrder();
    return tally;
}
