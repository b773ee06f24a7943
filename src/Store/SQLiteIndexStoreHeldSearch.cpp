#include "Store/SQLiteIndexStore.h"

#include "Model/SQLiteError.h"
#include "Model/SearchResultFilters.h"
#include "Query/LoneTermPrefixes.h"
#include "Query/MessageHeaderSearch.h"
#include "Query/SearchQueryCompiler.h"
#include "Store/FileTypeTally.h"
#include "Store/MatchTally.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteReaderPool.h"
#include "Store/SQLiteStatement.h"
#include "Store/SearchStatementValues.h"
#include "Support/CancellationToken.h"

#include <QByteArrayView>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

using HeldMember = CachedSearchMembership::HeldMember;
using SearchStatementValues::textBindings;

std::vector<qint64> rowIDs(const SQLiteConnection &connection, const QString &sql,
                           const std::vector<SQLiteBindable> &bindings)
{
    std::vector<qint64> ids;
    connection.forEachRow(sql, bindings, [&](const SQLiteStatement &statement) {
        ids.push_back(sqlite3_column_int64(statement.handle(), 0));
    });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<qint64> rowIDs(const SQLiteConnection &connection, const QString &sql, const QStringList &bindings)
{
    return rowIDs(connection, sql, textBindings(bindings));
}

// The same key as the recent listing's statement: 0 for a name that holds one of the
// terms, trimmed and lower-cased, as LIKE finds it.
class ListingKey {
public:
    explicit ListingKey(const QStringList &terms)
    {
        for (const QString &term : terms) {
            const QString word = term.trimmed().toLower();
            if (!word.isEmpty()) {
                m_words.append(SearchDocumentFacts::foldedASCII(word.toUtf8()));
                m_wordBigrams.append(SearchDocumentFacts::bigramsOf(m_words.last()));
            }
        }
    }
    int of(const SearchDocumentFacts::Fact &fact) const
    {
        for (qsizetype word = 0; word < m_words.size(); ++word) {
            if (SearchDocumentFacts::nameHolds(fact, m_words[word], m_wordBigrams[word]))
                return 0;
        }
        return 1;
    }

private:
    QList<QByteArray> m_words;
    QList<quint64> m_wordBigrams;
};

// The first fact from `from` on whose id is not below `id`. It gallops: ids close
// together cost a step or two each, and a few ids among many facts a few halvings each,
// instead of a step over every fact in between.
std::vector<SearchDocumentFacts::Fact>::const_iterator
firstFactFrom(std::vector<SearchDocumentFacts::Fact>::const_iterator from,
              std::vector<SearchDocumentFacts::Fact>::const_iterator end, qint64 id)
{
    const auto below = [](const SearchDocumentFacts::Fact &fact, qint64 wanted) { return fact.id < wanted; };
    if (from == end || from->id >= id)
        return from;
    // Every fact up to `from` is below the id.
    std::ptrdiff_t step = 1;
    for (;;) {
        if (step >= end - from)
            return std::lower_bound(from + 1, end, id, below);
        const auto probe = from + step;
        if (probe->id >= id)
            return std::lower_bound(from + 1, probe, id, below);
        from = probe;
        step *= 2;
    }
}

// The members of the ascending ids that have facts; with searchableOnly, of those the
// searchable ones.
std::vector<HeldMember> membersOf(const std::vector<SearchDocumentFacts::Fact> &facts, const std::vector<qint64> &ids,
                                  bool searchableOnly)
{
    std::vector<HeldMember> members;
    members.reserve(ids.size());
    // Both ascending: one walk finds every id's facts.
    auto fact = facts.cbegin();
    for (const qint64 id : ids) {
        fact = firstFactFrom(fact, facts.cend(), id);
        if (fact != facts.cend() && fact->id == id && (!searchableOnly || fact->searchable))
            members.push_back({id, &*fact});
    }
    return members;
}

// The parts one after another.
template<typename Item>
std::vector<Item> concatenated(std::vector<std::vector<Item>> &&parts)
{
    if (parts.size() == 1)
        return std::move(parts.front());
    std::size_t size = 0;
    for (const std::vector<Item> &part : parts)
        size += part.size();
    std::vector<Item> all;
    all.reserve(size);
    for (const std::vector<Item> &part : parts)
        all.insert(all.end(), part.cbegin(), part.cend());
    return all;
}

constexpr const char *heldCandidateFunction = "veltora_held_candidate";

// SQL heldCandidateFunction(rowid): 1 when the rowid is among the sorted ids the function
// was registered with, else 0.
void isHeldCandidate(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto *candidates = static_cast<const std::vector<qint64> *>(sqlite3_user_data(context));
    const qint64 id = sqlite3_value_int64(arguments[0]);
    sqlite3_result_int(context, std::binary_search(candidates->cbegin(), candidates->cend(), id) ? 1 : 0);
}

// The members outside every phrase's rows. The phrase matches test heldCandidateFunction,
// registered here over `candidates`, which holds the members' ids while they run.
std::vector<HeldMember> withoutPhraseRows(const SQLiteConnection &connection, std::vector<qint64> &candidates,
                                          std::vector<HeldMember> members,
                                          const std::vector<SearchQueryCompiler::OneMatch> &phrases)
{
    // Each phrase's literal test reads the document's text, which for a phrase that is
    // absent means all of it: only the members are tested, not every document holding
    // the phrase's words.
    candidates.clear();
    candidates.reserve(members.size());
    for (const HeldMember &member : members)
        candidates.push_back(member.id);
    const int code = sqlite3_create_function_v2(connection.handle(), heldCandidateFunction, 1, SQLITE_UTF8,
                                                &candidates, &isHeldCandidate, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to register the held candidate test"));
    std::vector<qint64> excluded;
    for (const SearchQueryCompiler::OneMatch &phrase : phrases) {
        const std::vector<qint64> rows = rowIDs(connection, phrase.fullTextRows, phrase.bindings);
        excluded.insert(excluded.end(), rows.cbegin(), rows.cend());
    }
    candidates = {};
    std::sort(excluded.begin(), excluded.end());
    std::erase_if(members, [&](const HeldMember &member) {
        return std::binary_search(excluded.cbegin(), excluded.cend(), member.id);
    });
    return members;
}

}

int SQLiteIndexStore::readerCount() const
{
    // One per core, up to eight, as each brings its own page cache and allocations, which
    // the search side's memory bounds.
    return m_readerCount.value_or(std::clamp(QThread::idealThreadCount(), 1, 8));
}

std::vector<std::pair<qint64, qint64>> SQLiteIndexStore::heldRowidRanges() const
{
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    const std::vector<SearchDocumentFacts::Fact> &facts = m_searchFacts.all();
    // Below m_documentsPerReadRange a range is not worth another thread: each range sets
    // the match up again (a prefix's merge included), on a connection whose cache starts
    // cold, and that outweighs the range's share of the rows.
    const int parts
        = int(std::min<std::size_t>(std::size_t(readerCount()), facts.size() / std::size_t(m_documentsPerReadRange)));
    if (!m_readOnly || parts < 2)
        return {{lowest, highest}};
    // The facts are in ascending id order, one per document row; rowids of the full-text
    // table without one fall in whichever range spans them.
    std::vector<std::pair<qint64, qint64>> ranges;
    qint64 first = lowest;
    for (int part = 1; part < parts; ++part) {
        const qint64 next = facts[facts.size() * std::size_t(part) / std::size_t(parts)].id;
        ranges.emplace_back(first, next - 1);
        first = next;
    }
    ranges.emplace_back(first, highest);
    return ranges;
}

std::vector<qint64> SQLiteIndexStore::heldRowIDs(const QString &sql, const QStringList &bindings)
{
    const std::vector<std::pair<qint64, qint64>> ranges = heldRowidRanges();
    std::vector<std::vector<qint64>> parts(ranges.size());
    inHeldRowRanges(ranges, sql, bindings, [&](std::vector<qint64> &&ids, int part) {
        parts[std::size_t(part)] = std::move(ids);
    });
    return concatenated(std::move(parts));
}

std::vector<HeldMember> SQLiteIndexStore::heldMatchMembers(const QString &sql, const QStringList &bindings)
{
    const std::vector<SearchDocumentFacts::Fact> &facts = m_searchFacts.all();
    const std::vector<std::pair<qint64, qint64>> ranges = heldRowidRanges();
    std::vector<std::vector<HeldMember>> parts(ranges.size());
    inHeldRowRanges(ranges, sql, bindings, [&](std::vector<qint64> &&ids, int part) {
        parts[std::size_t(part)] = membersOf(facts, ids, true);
    });
    return concatenated(std::move(parts));
}

void SQLiteIndexStore::inHeldRowRanges(const std::vector<std::pair<qint64, qint64>> &ranges, const QString &sql,
                                       const QStringList &bindings,
                                       const std::function<void(std::vector<qint64> &&, int)> &take) const
{
    if (ranges.size() < 2) {
        take(rowIDs(*m_connection, sql, bindings), 0);
        return;
    }
    // FTS5 takes the bounds as a rowid range and walks only that part of each doclist.
    const QString rangeSQL = sql + QStringLiteral(" AND rowid >= ? AND rowid <= ?");
    inHeldRowidRanges(ranges, [&](const SQLiteConnection &connection, int part) {
        std::vector<SQLiteBindable> rangeBindings = textBindings(bindings);
        rangeBindings.emplace_back(ranges[std::size_t(part)].first);
        rangeBindings.emplace_back(ranges[std::size_t(part)].second);
        take(rowIDs(connection, rangeSQL, rangeBindings), part);
    });
}

int SQLiteIndexStore::heldWorkParts(std::size_t items) const
{
    const std::size_t perPart = std::size_t(m_documentsPerReadRange) * 2;
    return int(std::min<std::size_t>(heldRowidRanges().size(), std::max<std::size_t>(items / perPart, 1)));
}

void SQLiteIndexStore::inHeldParts(int parts, const std::function<void(int)> &work) const
{
    inHeldConnections(parts, [&](const SQLiteConnection &, int part) { work(part); });
}

void SQLiteIndexStore::inHeldRowidRanges(const std::vector<std::pair<qint64, qint64>> &ranges,
                                         const std::function<void(const SQLiteConnection &, int)> &work) const
{
    inHeldConnections(int(ranges.size()), work);
}

void SQLiteIndexStore::inHeldConnections(int parts, const std::function<void(const SQLiteConnection &, int)> &work) const
{
    if (parts < 2) {
        work(*m_connection, 0);
        return;
    }
    if (!m_readers)
        m_readers = std::make_unique<SQLiteReaderPool>(m_databaseURL, readerCount() - 1);
    m_readers->run(*m_connection, parts, work);
}

QString SQLiteIndexStore::statementExpression(const QString &expression) const
{
    if (m_searchesAsDesigned)
        return expression;
    bool versionChecked = false;
    return LoneTermPrefixes::rewritten(expression, [&](const QByteArray &term) {
        // Whichever path runs the statement, what the index held when the answers were
        // found is checked against what it holds now.
        if (!versionChecked) {
            versionChecked = true;
            const qint64 version = searchContentVersion();
            if (m_prefixTermsVersion != version) {
                m_prefixTerms.clear();
                m_prefixTermsVersion = version;
            }
        }
        if (const auto known = m_prefixTerms.constFind(term); known != m_prefixTerms.cend())
            return *known;
        // Past the term itself (no term holds a control character), and below any text
        // that begins with it: the index's next term, if it is one that begins so.
        const QString text = QString::fromUtf8(term);
        bool others = true;
        try {
            others = !m_connection
                          ->query(QStringLiteral("SELECT term FROM document_content_vocab WHERE term >= ? AND term < ? "
                                                 "LIMIT 1;"),
                                  {text + QChar(1), text + QStringLiteral("\U0010FFFF")})
                          .empty();
        } catch (const SQLiteError &) {
            // An index without its vocabulary table keeps every prefix as it is.
        }
        m_prefixTerms.insert(term, others);
        return others;
    });
}

void SQLiteIndexStore::prepareSearches()
{
    // A part at a time, letting the store go between parts: a search that arrives
    // meanwhile waits only for the part in hand, and reads the parts left itself, over
    // every reader.
    for (;;) {
        std::function<void()> between;
        {
            const QMutexLocker locker(&m_mutex);
            if (m_searchesAsDesigned)
                return;
            CancellationToken::current().throwIfCancelled();
            const bool more = m_searchFacts.readAheadPart(
                *m_connection, searchContentVersion(), m_documentsPerReadRange * 2, m_readOnly ? readerCount() : 1,
                [this](int parts, const std::function<void(const SQLiteConnection &, int)> &read) {
                    inHeldConnections(parts, read);
                });
            if (!more)
                return;
            between = m_betweenReadAheadParts;
        }
        if (between)
            between();
        // A search waiting for the store takes it before the next part.
        while (m_mutex.isWaitedFor())
            QThread::yieldCurrentThread();
    }
}

void SQLiteIndexStore::setBetweenReadAheadParts(std::function<void()> seam)
{
    const QMutexLocker locker(&m_mutex);
    m_betweenReadAheadParts = std::move(seam);
}

void SQLiteIndexStore::setAfterMessageHeadersReadInParts(std::function<void(int)> seam)
{
    const QMutexLocker locker(&m_mutex);
    m_afterMessageHeadersReadInParts = std::move(seam);
}

void SQLiteIndexStore::refreshSearchFacts(qint64 version)
{
    // A full read of the facts, on a first search or once the change log no longer
    // reaches back, is split over the readers as the statements of a search are.
    m_searchFacts.refresh(*m_connection, version, m_readOnly ? readerCount() : 1,
                          m_documentsPerReadRange * 2,
                          [this](int parts, const std::function<void(const SQLiteConnection &, int)> &read) {
                              inHeldConnections(parts, read);
                          });
}

bool SQLiteIndexStore::holdSearchMembership(const SearchQueryPlan &plan)
{
    const SearchQueryPlan::SQLSetQuery &setQuery = plan.setQuery;
    const qint64 version = searchContentVersion();
    refreshSearchFacts(version);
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
    const bool compiled = compiler.compile(plan.root) == setQuery;
    std::optional<SearchQueryCompiler::OneMatch> oneMatch;
    if (compiled)
        oneMatch = compiler.compileAsOneMatch(plan.root);
    std::optional<SearchQueryCompiler::MatchLessPhrases> lessPhrases;
    if (compiled && !oneMatch)
        lessPhrases = compiler.compileAsMatchLessPhrases(plan.root, QString::fromUtf8(heldCandidateFunction));
    SearchQueryCompiler::OneMatch *match = oneMatch ? &*oneMatch : lessPhrases ? &lessPhrases->kept : nullptr;
    // The match's expression is its first binding.
    if (match && !match->bindings.isEmpty())
        match->bindings.first() = statementExpression(match->bindings.first());
    const std::vector<SearchDocumentFacts::Fact> &facts = m_searchFacts.all();
    if (oneMatch && oneMatch->excludes) {
        const std::vector<qint64> excluded
            = heldRowIDs(oneMatch->fullTextRows, oneMatch->bindings);
        auto next = excluded.cbegin();
        for (const SearchDocumentFacts::Fact &fact : facts) {
            while (next != excluded.cend() && *next < fact.id)
                ++next;
            if (fact.searchable && (next == excluded.cend() || *next != fact.id))
                members.push_back({fact.id, &fact});
        }
    } else {
        // A connection's first from: or to: search reads every message file's header: in
        // parts over the readers, so that the statement below reads the document rows alone.
        const std::vector<std::pair<qint64, qint64>> ranges
            = match || !setQuery.sql.contains(QLatin1StringView(MessageHeaderSearch::sqlName))
            ? std::vector<std::pair<qint64, qint64>> {}
            : heldRowidRanges();
        if (ranges.size() > 1 && MessageHeaderSearch::knowsNoFiles(m_connection->handle())) {
            std::vector<std::vector<MessageHeaderCache::File>> parts(ranges.size());
            inHeldRowidRanges(ranges, [&](const SQLiteConnection &connection, int part) {
                parts[std::size_t(part)] = MessageHeaderSearch::readFiles(
                    connection.handle(), ranges[std::size_t(part)].first, ranges[std::size_t(part)].second);
            });
            MessageHeaderSearch::offer(m_connection->handle(), concatenated(std::move(parts)));
            if (m_afterMessageHeadersReadInParts)
                m_afterMessageHeadersReadInParts(int(ranges.size()));
        }
        members = match ? heldMatchMembers(match->fullTextRows, match->bindings)
                        : membersOf(facts,
                                    rowIDs(*m_connection,
                                           QStringLiteral("SELECT id FROM (") + setQuery.sql + QStringLiteral(");"),
                                           setQuery.bindings),
                                    false);
        if (lessPhrases)
            members = withoutPhraseRows(*m_connection, m_heldCandidates, std::move(members), lessPhrases->excluded);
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
        const std::vector<HeldMember> &members = *membership.heldMembers;
        // Each part filters a run of the members, keeping their order, on a thread of its own.
        const int partCount = heldWorkParts(members.size());
        std::vector<std::vector<HeldMember>> parts(static_cast<std::size_t>(partCount));
        inHeldParts(partCount, [&](int part) {
            const auto end = members.cbegin() + qsizetype(members.size() * std::size_t(part + 1) / std::size_t(partCount));
            for (auto member = members.cbegin() + qsizetype(members.size() * std::size_t(part) / std::size_t(partCount));
                 member != end; ++member) {
                if (filter.passes(*member->fact))
                    parts[std::size_t(part)].push_back(*member);
            }
        });
        membership.heldFiltered.emplace(filters, concatenated(std::move(parts)));
    }
    return membership.heldFiltered->second;
}

MatchTally SQLiteIndexStore::tallyHeldMembers(const std::vector<HeldMember> &members,
                                              const SearchResultFilters &filters,
                                              const std::optional<QStringList> &listingTerms) const
{
    const std::optional<SearchDocumentFacts::Filter> filter
        = filters.isEmpty() ? std::nullopt : std::optional(SearchDocumentFacts::Filter(filters));
    const std::optional<ListingKey> key = listingTerms ? std::optional(ListingKey(*listingTerms)) : std::nullopt;
    const QList<QByteArray> &upperCaseTypes = m_searchFacts.upperCaseTypes();
    // Each part tallies a run of the members, keeping their order, on a thread of its own.
    struct Part {
        qint64 total = 0;
        std::vector<qint64> typeCounts;
        std::vector<CachedRelevanceRanking::ListingPlace> listingOrder;
    };
    const int partCount = heldWorkParts(members.size());
    std::vector<Part> parts(std::size_t(partCount), Part {0, std::vector<qint64>(size_t(upperCaseTypes.size()), 0), {}});
    inHeldParts(partCount, [&](int index) {
        Part &part = parts[std::size_t(index)];
        const auto begin = members.cbegin() + qsizetype(members.size() * std::size_t(index) / std::size_t(partCount));
        const auto end = members.cbegin() + qsizetype(members.size() * std::size_t(index + 1) / std::size_t(partCount));
        if (key)
            part.listingOrder.reserve(std::size_t(end - begin));
        for (auto member = begin; member != end; ++member) {
            const SearchDocumentFacts::Fact &fact = *member->fact;
            if (filter && !filter->passes(fact))
                continue;
            ++part.total;
            ++part.typeCounts[size_t(fact.typeIndex)];
            if (key)
                part.listingOrder.push_back({key->of(fact), fact.modifiedAt, member->id});
        }
    });
    MatchTally tally;
    std::vector<qint64> typeCounts = std::move(parts.front().typeCounts);
    for (std::size_t index = 1; index < parts.size(); ++index) {
        for (std::size_t type = 0; type < typeCounts.size(); ++type)
            typeCounts[type] += parts[index].typeCounts[type];
    }
    std::vector<std::vector<CachedRelevanceRanking::ListingPlace>> orders;
    for (Part &part : parts) {
        tally.total += part.total;
        orders.push_back(std::move(part.listingOrder));
    }
    if (key)
        tally.listingOrder = concatenated(std::move(orders));
    FileTypeTally types;
    for (qsizetype type = 0; type < upperCaseTypes.size(); ++type) {
        if (typeCounts[size_t(type)] > 0)
            types.countUpperCase(upperCaseTypes[type], typeCounts[size_t(type)]);
    }
    tally.types = types.inTypeListOrder();
    return tally;
}
