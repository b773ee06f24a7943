#include "Store/SQLiteIndexStore.h"

#include "Model/Chunked.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/SearchRelevance.h"
#include "Query/SearchWrittenWords.h"
#include "Store/CachedSearchMembership.h"
#include "Store/MatchTally.h"
#include "Store/RelevanceMeasures.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteLikePattern.h"
#include "Store/SearchResultRow.h"
#include "Store/SQLiteStatement.h"
#include "Store/SearchStatementValues.h"
#include "Support/CancellationToken.h"

#include <QDateTime>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace {

using SearchResultRow::commonDocumentSelect;
using SearchResultRow::makeSearchResult;
using SearchResultRow::makeSearchResults;
using SearchStatementValues::saturatingSum;
using SearchStatementValues::textBindings;
using SearchStatementValues::valueAt;

// Up to this many filtered matches are ranked by bm25 as a whole; beyond it only probe
// hits are ranked and the rest is listed newest first.
constexpr qint64 bm25RankingLimit = 2000;
// Each probe keeps this many of its hits among the matches.
constexpr size_t probeHitsKept = 128;

// SQLite's length() of a text: its characters before the first NUL.
qsizetype sqliteLength(const QByteArray &text)
{
    qsizetype characters = 0;
    for (const char byte : text) {
        if (byte == '\0')
            break;
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            ++characters;
    }
    return characters;
}

// Recently modified documents move forward among documents of equal score: the first tier
// whose maximum age (seconds) covers a document's age multiplies its bm25 rank. Older
// documents keep their rank.
struct RecencyBoostTier {
    double maximumAge;
    double multiplier;
};
constexpr std::array<RecencyBoostTier, 3> recencyBoostTiers {{
    {604800, 1.3},
    {2592000, 1.15},
    {7776000, 1.05},
}};

double recencyMultiplier(double modifiedAt, double now)
{
    // A date in the future gives a negative age and so the strongest boost.
    const double age = now - modifiedAt;
    for (const RecencyBoostTier &tier : recencyBoostTiers) {
        if (tier.maximumAge >= age)
            return tier.multiplier;
    }
    return 1.0;
}

QString placeholders(qsizetype count, const QString &separator)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), count);
    return marks.join(separator);
}

QList<qint64> idsOf(const QList<SearchResult> &results)
{
    QList<qint64> ids;
    ids.reserve(results.size());
    for (const SearchResult &result : results)
        ids.append(result.id);
    return ids;
}

// The condition that keeps a walk of the full-text table to an inclusive rowid range,
// bound after the match's expression; FTS5 then passes over only that part of each
// doclist. Nothing without a range.
QString rowidRange(const std::optional<std::pair<qint64, qint64>> &rowids)
{
    return rowids ? QStringLiteral(" AND rowid >= ? AND rowid <= ?") : QString();
}

// The ids within the inclusive range, in their order.
QList<qint64> idsWithin(const QList<qint64> &ids, std::pair<qint64, qint64> range)
{
    QList<qint64> within;
    for (qint64 id : ids) {
        if (id >= range.first && id <= range.second)
            within.append(id);
    }
    return within;
}

bool asksWrittenWords(const QStringList &writtenWords)
{
    return std::any_of(writtenWords.cbegin(), writtenWords.cend(), [](const QString &word) { return !word.isEmpty(); });
}

// The quality of a row's best passage; with written words, only for a row that holds
// each phrase given a word as that word written (empty words ask nothing), NULL for
// others. The words are a query's single words, each one run of letters and digits,
// written into the statement as literals. With `indexed`, the index of written words
// says which columns of a row hold each word, looked up once per statement among the rows
// within the inclusive rowid range if there is one, and no text is read for a word it
// can answer for.
QString matchQualityCall(const QStringList &writtenWords, bool indexed = false,
                         std::optional<std::pair<qint64, qint64>> rowids = std::nullopt)
{
    if (!asksWrittenWords(writtenWords))
        return QStringLiteral("veltora_match_quality(document_content_fts)");
    const QString range = rowids
        ? QStringLiteral(" AND rowid >= %1 AND rowid <= %2").arg(rowids->first).arg(rowids->second)
        : QString();
    const auto holders = [&](const QByteArray &term, int column) {
        QString phrase = QString::fromUtf8(term);
        phrase.replace(u'"', QStringLiteral("\"\""));
        QString match = QStringLiteral("c%1 : \"").arg(column) + phrase + u'"';
        match.replace(u'\'', QStringLiteral("''"));
        return QStringLiteral("(rowid IN (SELECT rowid FROM document_written_fts WHERE document_written_fts MATCH '")
            + match + u'\'' + range + QStringLiteral("))");
    };
    QString call = QStringLiteral("veltora_match_quality(document_content_fts");
    for (QString word : writtenWords) {
        word.remove(QChar(u'\0'));
        const std::optional<QByteArray> term
            = indexed && !word.isEmpty() ? SearchWrittenWords::writtenTerm(word) : std::nullopt;
        if (term) {
            // The columns in the full-text table's order, one bit each.
            call += QStringLiteral(", ") + holders(*term, 0) + QStringLiteral(" + 2 * ") + holders(*term, 1);
            continue;
        }
        word.replace(u'\'', QStringLiteral("''"));
        call += QStringLiteral(", '") + word + u'\'';
    }
    return call + u')';
}

// The excerpt function over the text of the full-text table's rows, as the designed
// statements call it (they read each row's whole text), or reading the text from the
// content table only as far as each excerpt reaches.
QString excerptCall(bool contentOnly, bool storedText)
{
    const QString flag = contentOnly ? QStringLiteral("1") : QStringLiteral("0");
    if (storedText)
        return QStringLiteral("veltora_excerpt(document_content_fts, ") + flag
            + QStringLiteral(", 'document_content_fts_content', 'c0')");
    return contentOnly ? QStringLiteral("veltora_excerpt(document_content_fts, 1)")
                       : QStringLiteral("veltora_excerpt(document_content_fts)");
}

// The rows "SELECT rowid, <columns>" of the expression's match among the ids, within the
// inclusive rowid range if there is one.
std::vector<SQLiteRow> matchRowsAmong(const SQLiteConnection &connection, const QString &columns,
                                      const QString &expression, const QList<qint64> &ids,
                                      std::optional<std::pair<qint64, qint64>> rowids)
{
    const QString sql = QStringLiteral("SELECT rowid, ") + columns
        + QStringLiteral("\nFROM document_content_fts\nWHERE document_content_fts MATCH ?") + rowidRange(rowids)
        + QStringLiteral(" AND +rowid IN (") + placeholders(ids.size(), QStringLiteral(", ")) + QStringLiteral(");");
    std::vector<SQLiteBindable> bindings {expression};
    if (rowids) {
        bindings.emplace_back(rowids->first);
        bindings.emplace_back(rowids->second);
    }
    for (qint64 id : ids)
        bindings.emplace_back(id);
    return connection.query(sql, bindings);
}

// The excerpts of the expression's best passages, 1,000 ids per statement (each walks the
// whole match, so a page and the one after it take one); the later row wins for an id
// that comes back twice. With contentOnly, the expression is an AND of phrases, and a row
// gets an excerpt only where each phrase is in the document's text.
QHash<qint64, QString> expressionExcerpts(const SQLiteConnection &connection, const QList<qint64> &documentIDs,
                                          const QString &expression, bool storedText, bool contentOnly = false,
                                          std::optional<std::pair<qint64, qint64>> rowids = std::nullopt)
{
    QHash<qint64, QString> excerpts;
    for (const QList<qint64> &chunk : chunked(documentIDs, 1000)) {
        for (const SQLiteRow &row :
             matchRowsAmong(connection, excerptCall(contentOnly, storedText), expression, chunk, rowids)) {
            const qint64 *id = valueAt<qint64>(row, 0);
            const QString *excerpt = valueAt<QString>(row, 1);
            if (id && excerpt)
                excerpts.insert(*id, *excerpt);
        }
    }
    return excerpts;
}

// What one walk of an expression's match finds for the ids it is asked about.
struct WalkFindings {
    QHash<qint64, qint64> qualities;
    QHash<qint64, QString> excerpts;
};

// The passage qualities of the matching qualityIDs (those of qualityCall) and the
// excerpts of the matching excerptIDs, as passageQualities and expressionExcerpts make
// them, in one walk per 1,000 ids; with contentOnly, the expression is an AND of phrases
// and an excerpt is made only where each is in the document's text. With rowids, every id lies in that inclusive
// range, and the walk passes over only that part of the match.
WalkFindings qualitiesAndExcerpts(const SQLiteConnection &connection, const QString &expression,
                                  const QString &qualityCall, const QList<qint64> &qualityIDs,
                                  const QList<qint64> &excerptIDs, bool contentOnly,
                                  std::optional<std::pair<qint64, qint64>> rowids = std::nullopt)
{
    const QSet<qint64> measured(qualityIDs.cbegin(), qualityIDs.cend());
    const QSet<qint64> excerpted(excerptIDs.cbegin(), excerptIDs.cend());
    QList<qint64> ids = qualityIDs;
    for (qint64 id : excerptIDs) {
        if (!measured.contains(id))
            ids.append(id);
    }
    WalkFindings findings;
    for (const QList<qint64> &chunk : chunked(ids, 1000)) {
        std::vector<SQLiteBindable> bindings;
        qsizetype chunkExcerpts = 0;
        for (qint64 id : chunk) {
            if (excerpted.contains(id)) {
                bindings.emplace_back(id);
                ++chunkExcerpts;
            }
        }
        bindings.emplace_back(expression);
        if (rowids) {
            bindings.emplace_back(rowids->first);
            bindings.emplace_back(rowids->second);
        }
        for (qint64 id : chunk)
            bindings.emplace_back(id);
        const QString sql = QStringLiteral("SELECT rowid, ") + qualityCall + QStringLiteral(", CASE WHEN rowid IN (")
            + (chunkExcerpts > 0 ? placeholders(chunkExcerpts, QStringLiteral(", ")) : QStringLiteral("NULL"))
            + QStringLiteral(") THEN ") + excerptCall(contentOnly, true)
            + QStringLiteral(" END\nFROM document_content_fts\nWHERE document_content_fts MATCH ?") + rowidRange(rowids)
            + QStringLiteral(" AND +rowid IN (") + placeholders(chunk.size(), QStringLiteral(", "))
            + QStringLiteral(");");
        for (const SQLiteRow &row : connection.query(sql, bindings)) {
            const qint64 *id = valueAt<qint64>(row, 0);
            if (!id)
                continue;
            if (const qint64 *quality = valueAt<qint64>(row, 1); quality && measured.contains(*id))
                findings.qualities.insert(*id, *quality);
            if (const QString *excerpt = valueAt<QString>(row, 2))
                findings.excerpts.insert(*id, *excerpt);
        }
    }
    return findings;
}

// The result rows of the ids, in the ids' order; an id whose row is gone or fails the
// result-row rule gives none.
QList<SearchResult> resultsInOrder(const SQLiteConnection &connection, const QList<qint64> &ids)
{
    QHash<qint64, SearchResult> fetched;
    for (const QList<qint64> &chunk : chunked(ids, 200)) {
        std::vector<SQLiteBindable> bindings;
        for (qint64 id : chunk)
            bindings.emplace_back(id);
        const std::vector<SQLiteRow> found = connection.query(
            commonDocumentSelect() + placeholders(chunk.size(), QStringLiteral(", ")) + QStringLiteral(");"), bindings);
        for (SearchResult &result : makeSearchResults(found))
            fetched.insert(result.id, std::move(result));
    }
    QList<SearchResult> results;
    results.reserve(fetched.size());
    for (qint64 id : ids) {
        if (const auto result = fetched.constFind(id); result != fetched.cend())
            results.append(*result);
    }
    return results;
}

RelevanceMeasures titleAndVersionScores(const QList<SearchResult> &results, const QStringList &fileNameTerms)
{
    SearchRelevance::NameScores scores = SearchRelevance::nameScores(results, fileNameTerms);
    RelevanceMeasures measures;
    measures.titleScores = std::move(scores.titleScores);
    measures.versionScores = std::move(scores.versionScores);
    return measures;
}

// Rules shared by both rankings: higher relevance score, then higher version score. Returns
// a negative number when a goes first, positive when b does, 0 when they tie.
int compareScores(const SearchResult &a, const SearchResult &b, const RelevanceMeasures &measures)
{
    const qint64 scoreA = measures.relevanceScore(a.id);
    const qint64 scoreB = measures.relevanceScore(b.id);
    if (scoreA != scoreB)
        return scoreA > scoreB ? -1 : 1;
    const int versionA = measures.versionScores.value(a.id, 0);
    const int versionB = measures.versionScores.value(b.id, 0);
    if (versionA != versionB)
        return versionA > versionB ? -1 : 1;
    return 0;
}

// The final tie-breaks, which make every ranking a total order: newer first, then the
// larger id.
bool newerFirst(const SearchResult &a, const SearchResult &b)
{
    if (a.modifiedAt != b.modifiedAt)
        return a.modifiedAt > b.modifiedAt;
    return a.id > b.id;
}

void sortByBm25Rules(QList<SearchResult> &results, const RelevanceMeasures &measures, double now)
{
    // The rules of compareScores, then the recency-adjusted rank, then newerFirst: each
    // result's signals are looked up once, not at every comparison of a sort over up to
    // two thousand results. A document whose words as written are not looked for yet is
    // placed by the most it can score.
    struct Signals {
        qint64 score;
        int version;
        bool ranked;
        double adjustedRank;
        double modifiedAt;
        qint64 id;
        qsizetype place;
    };
    std::vector<Signals> order;
    order.reserve(std::size_t(results.size()));
    for (qsizetype place = 0; place < results.size(); ++place) {
        const SearchResult &result = results[place];
        const auto rank = measures.bm25Ranks.constFind(result.id);
        const bool ranked = rank != measures.bm25Ranks.cend();
        order.push_back({measures.relevanceBound(result.id), measures.versionScores.value(result.id, 0), ranked,
                         ranked ? *rank * recencyMultiplier(result.modifiedAt, now) : 0.0, result.modifiedAt,
                         result.id, place});
    }
    std::sort(order.begin(), order.end(), [](const Signals &a, const Signals &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.version != b.version)
            return a.version > b.version;
        if (a.ranked && b.ranked) {
            if (a.adjustedRank != b.adjustedRank)
                return a.adjustedRank < b.adjustedRank;
        } else if (a.ranked != b.ranked) {
            return a.ranked;
        }
        if (a.modifiedAt != b.modifiedAt)
            return a.modifiedAt > b.modifiedAt;
        return a.id > b.id;
    });
    QList<SearchResult> sorted;
    sorted.reserve(results.size());
    for (const Signals &signal : order)
        sorted.append(std::move(results[signal.place]));
    results = std::move(sorted);
}

void sortProbeHits(QList<SearchResult> &results, const RelevanceMeasures &measures)
{
    std::sort(results.begin(), results.end(), [&](const SearchResult &a, const SearchResult &b) {
        if (const int scores = compareScores(a, b, measures); scores != 0)
            return scores < 0;
        return newerFirst(a, b);
    });
}

double currentSeconds()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The clock reaches the bm25 order only through the recency multipliers: while no
// document has changed tier, an order made earlier is the order of now.
bool recencyTiersMoved(const QList<SearchResult> &results, double then, double now)
{
    return std::any_of(results.cbegin(), results.cend(), [&](const SearchResult &result) {
        return recencyMultiplier(result.modifiedAt, then) != recencyMultiplier(result.modifiedAt, now);
    });
}

// A recent listing is made for a page and the one after it: asking SQL for more of its
// order costs hardly more than asking for the page, while asking again for the next page
// would sort every match again.
qint64 listingRowsFor(qsizetype probeHits, qint64 count)
{
    return saturatingSum(probeHits, saturatingSum(count, count));
}

} // namespace

bool SQLiteIndexStore::writtenWordsIndexed() const
{
    return !m_connection
                ->query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                       "AND name = 'document_written_fts';"))
                .empty();
}

qsizetype SQLiteIndexStore::rankingChunkSize() const
{
    // One placeholder carries the expression; the rest carry ids.
    const int limit = sqlite3_limit(m_connection->handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    return std::max(1, limit - 1);
}

std::vector<SQLiteRow> SQLiteIndexStore::matchRows(const QList<qint64> &documentIDs, const QString &columns,
                                                   const QString &expression) const
{
    return matchRows(documentIDs, [&](std::optional<std::pair<qint64, qint64>>) { return columns; }, expression);
}

std::vector<SQLiteRow>
SQLiteIndexStore::matchRows(const QList<qint64> &documentIDs,
                            const std::function<QString(std::optional<std::pair<qint64, qint64>>)> &columns,
                            const QString &expression) const
{
    const QString walked = statementExpression(expression);
    // Other than the designed statements, the walk over a large index is split into rowid
    // ranges, walked at once. bm25 reads the index's totals and each phrase's count of
    // documents over the whole table whatever the range, so every rank is the same.
    const std::vector<std::pair<qint64, qint64>> ranges
        = m_searchesAsDesigned ? std::vector<std::pair<qint64, qint64>> {{0, 0}} : heldRowidRanges();
    const bool split = ranges.size() > 1;
    const qsizetype chunkSize = std::max<qsizetype>(rankingChunkSize() - (split ? 2 : 0), 1);
    std::vector<std::vector<SQLiteRow>> parts(ranges.size());
    inHeldRowidRanges(ranges, [&](const SQLiteConnection &connection, int part) {
        const std::pair<qint64, qint64> range = ranges[std::size_t(part)];
        const std::optional<std::pair<qint64, qint64>> bounds = split ? std::optional(range) : std::nullopt;
        for (const QList<qint64> &chunk : chunked(split ? idsWithin(documentIDs, range) : documentIDs, chunkSize)) {
            std::vector<SQLiteRow> rows = matchRowsAmong(connection, columns(bounds), walked, chunk, bounds);
            std::move(rows.begin(), rows.end(), std::back_inserter(parts[std::size_t(part)]));
        }
    });
    std::vector<SQLiteRow> rows = std::move(parts.front());
    for (std::size_t part = 1; part < parts.size(); ++part)
        std::move(parts[part].begin(), parts[part].end(), std::back_inserter(rows));
    return rows;
}

void SQLiteIndexStore::rankMatches(const QList<qint64> &documentIDs, const QString &expression,
                                   RelevanceMeasures &measures) const
{
    // One statement for both: each runs the expression's match over the whole index
    // before the ids narrow it.
    const QString columns = QStringLiteral("bm25(document_content_fts, 1.0, 8.0), "
                                           "veltora_match_quality(document_content_fts)");
    for (const SQLiteRow &row : matchRows(documentIDs, columns, expression)) {
        const qint64 *id = valueAt<qint64>(row, 0);
        if (!id)
            continue;
        if (const double *rank = valueAt<double>(row, 1))
            measures.bm25Ranks.insert(*id, *rank);
        if (const qint64 *quality = valueAt<qint64>(row, 2))
            measures.passageQualities.insert(*id, *quality);
    }
}

QHash<qint64, qint64> SQLiteIndexStore::passageQualities(const QList<qint64> &documentIDs,
                                                         const QString &expression,
                                                         const QStringList &writtenWords) const
{
    // The designed statements read the texts; others look the words up where the index of
    // written words is there (a database opened read-only before the write connection
    // made it has none).
    const bool indexed = asksWrittenWords(writtenWords) && !m_searchesAsDesigned && writtenWordsIndexed();
    const auto call = [&](std::optional<std::pair<qint64, qint64>> rowids) {
        return matchQualityCall(writtenWords, indexed, rowids);
    };
    QHash<qint64, qint64> qualities;
    for (const SQLiteRow &row : matchRows(documentIDs, call, expression)) {
        const qint64 *id = valueAt<qint64>(row, 0);
        const qint64 *quality = valueAt<qint64>(row, 1);
        if (id && quality)
            qualities.insert(*id, *quality);
    }
    return qualities;
}

QHash<qint64, QString> SQLiteIndexStore::snippets(const QList<qint64> &documentIDs, const QString &expression,
                                                  const std::optional<QString> &completeWordExpression) const
{
    // A page whose excerpts were all made with the page before it asks for none: no walk
    // is begun for it.
    if (documentIDs.isEmpty())
        return {};
    // Complete words that are the expression itself (a lone phrase, say) would show, of
    // a document with them in its text, the expression's own passage; and the expression's
    // excerpt is what every other document gets.
    // Other than the designed statements, each walk reads the stored texts, and over a
    // large index it is split into rowid ranges, walked at once.
    const auto fasterExcerpts = [&](const QList<qint64> &ids, const QString &walked, bool contentOnly) {
        const std::vector<std::pair<qint64, qint64>> ranges = heldRowidRanges();
        std::vector<QHash<qint64, QString>> parts(ranges.size());
        inHeldRowidRanges(ranges, [&](const SQLiteConnection &connection, int part) {
            const std::pair<qint64, qint64> range = ranges[std::size_t(part)];
            parts[std::size_t(part)] = ranges.size() < 2
                ? expressionExcerpts(connection, ids, walked, true, contentOnly)
                : expressionExcerpts(connection, idsWithin(ids, range), walked, true, contentOnly, range);
        });
        QHash<qint64, QString> excerpts = std::move(parts.front());
        for (std::size_t part = 1; part < parts.size(); ++part)
            excerpts.insert(parts[part]);
        return excerpts;
    };
    if (!completeWordExpression || (*completeWordExpression == expression && !m_searchesAsDesigned)) {
        return m_searchesAsDesigned ? expressionExcerpts(*m_connection, documentIDs, expression, false)
                                    : fasterExcerpts(documentIDs, statementExpression(expression), false);
    }
    // A passage that shows every query word whole is preferred over one that matched a
    // prefix or a stem. Such passages are looked for first, so that the expression's own
    // excerpt, which would be thrown away, is made only for documents without one: each
    // excerpt walks the document's text, and most documents of a page have one.
    // The designed statement filters the match to the text column; the faster form walks
    // the bare conjunction, which reads no positions, and leaves out the rows the column
    // filter would have left out.
    QHash<qint64, QString> excerpts = m_searchesAsDesigned
        ? expressionExcerpts(*m_connection, documentIDs,
                             QStringLiteral("content : (") + *completeWordExpression + QStringLiteral(")"), false)
        : fasterExcerpts(documentIDs, *completeWordExpression, true);
    excerpts.removeIf([](const QHash<qint64, QString>::iterator it) { return it.value().isEmpty(); });
    QList<qint64> withoutWholeWords;
    for (qint64 id : documentIDs) {
        if (!excerpts.contains(id))
            withoutWholeWords.append(id);
    }
    excerpts.insert(m_searchesAsDesigned ? expressionExcerpts(*m_connection, withoutWholeWords, expression, false)
                                         : fasterExcerpts(withoutWholeWords, statementExpression(expression), false));
    return excerpts;
}

QList<SearchResult> SQLiteIndexStore::relevanceRanked(
    const CachedRelevanceRanking::Key &key, qint64 total, qint64 count,
    std::optional<std::vector<CachedRelevanceRanking::ListingPlace>> listingOrder, qint64 excerptRows)
{
    if (count < 1)
        return {};
    const bool byBm25 = total <= bm25RankingLimit;
    std::optional<CachedRelevanceRanking> &cached = m_cachedSearchMembership->ranking;
    if (!cached || cached->key != key || cached->byBm25 != byBm25) {
        cached.reset();
        if (m_cachedSearchMembership->heldMembers) {
            cached = heldRanking(key, byBm25, count, std::move(listingOrder), excerptRows);
        } else {
            const SearchQueryPlan::SQLSetQuery members = filteredMembers(key.filters);
            CachedRelevanceRanking ranking = byBm25 ? bm25Ranking(key, members) : probeRanking(key, members);
            if (!byBm25) {
                ranking.listingOrder = std::move(listingOrder);
                const qint64 rows = listingRowsFor(ranking.ranked.size(), count);
                if (ranking.listingOrder)
                    listRecentMatchesInOrder(ranking, rows);
                else
                    listRecentMatches(ranking, members, rows);
            }
            cached = std::move(ranking);
        }
    }

    CachedRelevanceRanking &ranking = *cached;
    if (ranking.byBm25) {
        const double now = currentSeconds();
        if (recencyTiersMoved(ranking.ranked, ranking.rankedAt, now)) {
            sortByBm25Rules(ranking.ranked, ranking.measures, now);
            ranking.rankedAt = now;
        }
        settleWrittenWords(ranking, count);
        return ranking.ranked.first(std::min<qsizetype>(ranking.ranked.size(), count));
    }

    // The first rows of a longer listing are the rows of a shorter one, since its order is
    // total; and each probe hit takes the place of at most one listed row.
    if (!ranking.listingComplete && ranking.listingRows < saturatingSum(ranking.ranked.size(), count)) {
        const qint64 rows = listingRowsFor(ranking.ranked.size(), count);
        if (ranking.listingOrder)
            listRecentMatchesInOrder(ranking, rows);
        else
            listRecentMatches(ranking, filteredMembers(key.filters), rows);
    }
    QList<SearchResult> results = ranking.ranked;
    results.append(ranking.listed.first(
        std::min<qsizetype>(ranking.listed.size(), std::max<qint64>(count - ranking.ranked.size(), 0))));
    return results.first(std::min<qsizetype>(results.size(), count));
}

QList<SearchResult> SQLiteIndexStore::placedAhead(const CachedRelevanceRanking::Key &key, qint64 total, qint64 count)
{
    const std::optional<CachedRelevanceRanking> &cached = m_cachedSearchMembership->ranking;
    if (!cached || cached->key != key || !cached->byBm25)
        return relevanceRanked(key, total, count);
    // The results before the first whose words as written are unchecked are in their
    // places: every unchecked one can only fall.
    const QHash<qint64, qint64> &unchecked = cached->measures.uncheckedCompleteWordQualities;
    const qsizetype end = qsizetype(std::min<qint64>(count, cached->ranked.size()));
    qsizetype placed = 0;
    while (placed < end && !unchecked.contains(cached->ranked[placed].id))
        ++placed;
    return cached->ranked.first(placed);
}

void SQLiteIndexStore::attachExcerpts(QList<SearchResult> &results, const QString &expression,
                                      const std::optional<QString> &completeWordExpression,
                                      const std::function<QList<SearchResult>()> &ahead)
{
    std::optional<CachedSearchMembership::Excerpts> &cached = m_cachedSearchMembership->excerpts;
    if (!cached || cached->expression != expression || cached->completeWordExpression != completeWordExpression)
        cached = CachedSearchMembership::Excerpts {expression, completeWordExpression, {}};
    QList<qint64> missing;
    QSet<qint64> asked;
    const auto ask = [&](const QList<SearchResult> &rows) {
        for (const SearchResult &result : rows) {
            if (!cached->byDocument.contains(result.id) && !asked.contains(result.id)) {
                asked.insert(result.id);
                missing.append(result.id);
            }
        }
    };
    ask(results);
    if (!missing.isEmpty() && ahead)
        ask(ahead());
    const QHash<qint64, QString> made = snippets(missing, expression, completeWordExpression);
    for (qint64 id : missing)
        cached->byDocument.insert(id, made.value(id));
    for (SearchResult &result : results)
        result.snippet = cached->byDocument.value(result.id);
}

CachedRelevanceRanking SQLiteIndexStore::bm25Ranking(const CachedRelevanceRanking::Key &key,
                                                     const SearchQueryPlan::SQLSetQuery &members) const
{
    return bm25RankingOf(key, makeSearchResults(m_connection->query(commonDocumentSelect() + members.sql
                                                                        + QStringLiteral(");"),
                                                                    textBindings(members.bindings))));
}

CachedRelevanceRanking SQLiteIndexStore::bm25RankingOf(const CachedRelevanceRanking::Key &key,
                                                       QList<SearchResult> results) const
{
    CachedRelevanceRanking ranking;
    ranking.key = key;
    ranking.byBm25 = true;
    ranking.ranked = std::move(results);

    const QList<qint64> ids = idsOf(ranking.ranked);
    ranking.measures = titleAndVersionScores(ranking.ranked, key.fileNameTerms);
    if (key.rankingExpression)
        rankMatches(ids, *key.rankingExpression, ranking.measures);
    // Complete words that are the ranking expression itself (a lone phrase, say) have
    // its qualities, which rankMatches has just measured. Words that must be found as
    // written are looked for in a document's texts, which is most of a ranking's cost:
    // other than the designed statements, only in the documents that the first results
    // need (settleWrittenWords), as the check can only take a document's bonus away.
    const bool sameExpressions = key.completeWordExpression == key.rankingExpression;
    if (key.completeWordExpression && !m_searchesAsDesigned) {
        QHash<qint64, qint64> qualities = sameExpressions ? ranking.measures.passageQualities
                                                          : passageQualities(ids, *key.completeWordExpression);
        if (asksWrittenWords(key.writtenWords))
            ranking.measures.uncheckedCompleteWordQualities = std::move(qualities);
        else
            ranking.measures.completeWordQualities = std::move(qualities);
    } else if (key.completeWordExpression) {
        ranking.measures.completeWordQualities = passageQualities(ids, *key.completeWordExpression, key.writtenWords);
    }

    ranking.rankedAt = currentSeconds();
    sortByBm25Rules(ranking.ranked, ranking.measures, ranking.rankedAt);
    const QHash<qint64, double> &ranks = ranking.measures.bm25Ranks;
    for (SearchResult &result : ranking.ranked) {
        if (const auto rank = ranks.constFind(result.id); rank != ranks.cend())
            result.rank = *rank;
        else
            result.rank.reset();
    }
    return ranking;
}

void SQLiteIndexStore::settleWrittenWords(CachedRelevanceRanking &ranking, qint64 rows) const
{
    RelevanceMeasures &measures = ranking.measures;
    QHash<qint64, qint64> &unchecked = measures.uncheckedCompleteWordQualities;
    const qsizetype settled = qsizetype(std::min<qint64>(rows, ranking.ranked.size()));
    // A document's place only falls once its words are looked for: while none of the first
    // rows is unchecked, each unchecked one below stays below them whatever it is found
    // to hold. The documents that lost their bonus leave the first rows to as many others,
    // which are looked for with the next ones.
    qint64 lost = 0;
    for (;;) {
        const auto isUnchecked = [&](const SearchResult &result) { return unchecked.contains(result.id); };
        if (std::none_of(ranking.ranked.cbegin(), ranking.ranked.cbegin() + settled, isUnchecked))
            return;
        const qsizetype reach = qsizetype(std::min<qint64>(saturatingSum(settled, lost), ranking.ranked.size()));
        QList<qint64> asked;
        for (qsizetype place = 0; place < reach; ++place) {
            if (isUnchecked(ranking.ranked[place]))
                asked.append(ranking.ranked[place].id);
        }
        const QHash<qint64, qint64> held
            = passageQualities(asked, *ranking.key.completeWordExpression, ranking.key.writtenWords);
        for (qint64 id : asked) {
            unchecked.remove(id);
            if (const auto quality = held.constFind(id); quality != held.cend())
                measures.completeWordQualities.insert(id, *quality);
            else
                ++lost;
        }
        sortByBm25Rules(ranking.ranked, measures, ranking.rankedAt);
    }
}

CachedRelevanceRanking SQLiteIndexStore::probeRanking(const CachedRelevanceRanking::Key &key,
                                                      const SearchQueryPlan::SQLSetQuery &members) const
{
    CachedRelevanceRanking ranking;
    ranking.key = key;
    const std::optional<QString> facts = CachedSearchMembership::factsOf(members);
    for (const QString &probe : SearchRelevance::candidateExpressions(key.fileNameTerms)) {
        CancellationToken::current().throwIfCancelled();
        const bool fileNameProbe = probe.startsWith(QStringLiteral("file_name :"));
        const QString order = fileNameProbe ? QStringLiteral("length(d.file_name) ASC, d.modified_at DESC, d.id DESC")
                                            : QStringLiteral("d.modified_at DESC, d.id DESC");
        const QString hits = QStringLiteral("d.id IN (SELECT rowid FROM document_content_fts "
                                            "WHERE document_content_fts MATCH ?)\nORDER BY ")
            + order + QStringLiteral(" LIMIT ") + QString::number(probeHitsKept) + QLatin1Char(';');
        std::vector<SQLiteBindable> bindings = textBindings(members.bindings);
        bindings.emplace_back(probe);
        if (facts) {
            // The members' own facts order the probe's hits; only the rows kept are looked
            // up.
            QList<qint64> hitIDs;
            for (const SQLiteRow &row :
                 m_connection->query(QStringLiteral("SELECT d.id") + *facts + QStringLiteral("\n  AND ") + hits,
                                     bindings)) {
                const qint64 *id = valueAt<qint64>(row, 0);
                if (id && !ranking.probed.contains(*id)) {
                    ranking.probed.insert(*id);
                    hitIDs.append(*id);
                }
            }
            ranking.ranked.append(resultsInOrder(*m_connection, hitIDs));
            continue;
        }
        // The unary plus keeps SQLite from walking every member to look each up among the
        // probe's hits: it walks the probe's hits, usually far fewer, and looks each up
        // among the members. The rows and their order are the same.
        const std::vector<SQLiteRow> rows = m_connection->query(
            QStringLiteral("SELECT d.id, d.path, d.file_name, d.file_type, d.modified_at, d.size\n"
                           "FROM documents d WHERE +d.id IN (")
                + members.sql + QStringLiteral(")\n  AND ") + hits,
            bindings);
        for (const SQLiteRow &row : rows) {
            const qint64 *id = valueAt<qint64>(row, 0);
            if (!id || ranking.probed.contains(*id))
                continue;
            // A row that fails the result-row rule still counts as seen, so the recent
            // listing does not bring it back either.
            ranking.probed.insert(*id);
            if (std::optional<SearchResult> result = makeSearchResult(row))
                ranking.ranked.append(std::move(*result));
        }
    }

    rankProbeHits(ranking);
    return ranking;
}

void SQLiteIndexStore::rankProbeHits(CachedRelevanceRanking &ranking) const
{
    const CachedRelevanceRanking::Key &key = ranking.key;
    const QList<qint64> hitIDs = idsOf(ranking.ranked);
    RelevanceMeasures measures = titleAndVersionScores(ranking.ranked, key.fileNameTerms);
    if (key.rankingExpression)
        measures.passageQualities = passageQualities(hitIDs, *key.rankingExpression);
    if (key.completeWordExpression && key.completeWordExpression == key.rankingExpression
        && !asksWrittenWords(key.writtenWords) && !m_searchesAsDesigned)
        measures.completeWordQualities = measures.passageQualities;
    else if (key.completeWordExpression)
        measures.completeWordQualities = passageQualities(hitIDs, *key.completeWordExpression, key.writtenWords);
    sortProbeHits(ranking.ranked, measures);
}

void SQLiteIndexStore::rankProbeHitsWithExcerpts(CachedRelevanceRanking &ranking, qint64 excerptRows)
{
    const CachedRelevanceRanking::Key &key = ranking.key;
    const QString &expression = *key.rankingExpression;
    const std::optional<QString> &completeWordExpression = key.completeWordExpression;
    const QList<qint64> hitIDs = idsOf(ranking.ranked);
    QList<qint64> shownIDs = hitIDs;
    const qsizetype listedShown
        = qsizetype(std::clamp<qint64>(excerptRows - hitIDs.size(), 0, qint64(ranking.listed.size())));
    for (qsizetype place = 0; place < listedShown; ++place)
        shownIDs.append(ranking.listed[place].id);

    // What rankProbeHits and snippets read with four walks, in two: the complete words'
    // qualities and excerpts, then the expression's qualities and the excerpts of the
    // results without a complete-word one. Without complete words, in one; and in one
    // where the complete words are the expression itself (a lone phrase, say), whose
    // qualities are then the expression's and whose excerpts the expression's own.
    // Over a large index each walk is split into rowid ranges, walked at once.
    const std::vector<std::pair<qint64, qint64>> ranges = heldRowidRanges();
    const bool indexed = asksWrittenWords(key.writtenWords) && !m_searchesAsDesigned && writtenWordsIndexed();
    const auto walk = [&](const QString &walked, const QStringList &writtenWords, const QList<qint64> &qualityIDs,
                          const QList<qint64> &excerptIDs, bool contentOnly) {
        std::vector<WalkFindings> parts(ranges.size());
        inHeldRowidRanges(ranges, [&](const SQLiteConnection &connection, int part) {
            const std::pair<qint64, qint64> range = ranges[std::size_t(part)];
            parts[std::size_t(part)] = ranges.size() < 2
                ? qualitiesAndExcerpts(connection, walked, matchQualityCall(writtenWords, indexed), qualityIDs,
                                       excerptIDs, contentOnly)
                : qualitiesAndExcerpts(connection, walked, matchQualityCall(writtenWords, indexed, range),
                                       idsWithin(qualityIDs, range), idsWithin(excerptIDs, range), contentOnly, range);
        });
        WalkFindings findings = std::move(parts.front());
        for (std::size_t part = 1; part < parts.size(); ++part) {
            findings.qualities.insert(parts[part].qualities);
            findings.excerpts.insert(parts[part].excerpts);
        }
        return findings;
    };
    const bool wholeIsExpression = completeWordExpression == expression && !asksWrittenWords(key.writtenWords);
    WalkFindings whole;
    if (completeWordExpression && !wholeIsExpression)
        whole = walk(*completeWordExpression, key.writtenWords, hitIDs, shownIDs, true);
    whole.excerpts.removeIf([](const QHash<qint64, QString>::iterator it) { return it.value().isEmpty(); });
    QList<qint64> withoutWholeWords;
    for (qint64 id : shownIDs) {
        if (!whole.excerpts.contains(id))
            withoutWholeWords.append(id);
    }
    // A hit with a complete-word quality is scored by it alone, so the expression's
    // walk measures only the others; when there are none and every result shown has its
    // whole-word excerpt, that walk would find nothing that is used.
    QList<qint64> withoutWholeQuality;
    for (qint64 id : hitIDs) {
        if (!whole.qualities.contains(id))
            withoutWholeQuality.append(id);
    }
    const WalkFindings ranked = withoutWholeWords.isEmpty() && withoutWholeQuality.isEmpty()
        ? WalkFindings {}
        : walk(statementExpression(expression), {}, withoutWholeQuality, withoutWholeWords, false);

    RelevanceMeasures measures = titleAndVersionScores(ranking.ranked, key.fileNameTerms);
    measures.passageQualities = ranked.qualities;
    if (wholeIsExpression)
        measures.completeWordQualities = ranked.qualities;
    else if (completeWordExpression)
        measures.completeWordQualities = std::move(whole.qualities);
    sortProbeHits(ranking.ranked, measures);

    std::optional<CachedSearchMembership::Excerpts> &cached = m_cachedSearchMembership->excerpts;
    if (!cached || cached->expression != expression || cached->completeWordExpression != completeWordExpression)
        cached = CachedSearchMembership::Excerpts {expression, completeWordExpression, {}};
    for (qint64 id : shownIDs)
        cached->byDocument.insert(id, whole.excerpts.value(id, ranked.excerpts.value(id)));
}

CachedRelevanceRanking
SQLiteIndexStore::heldRanking(const CachedRelevanceRanking::Key &key, bool byBm25, qint64 count,
                              std::optional<std::vector<CachedRelevanceRanking::ListingPlace>> listingOrder,
                              qint64 excerptRows)
{
    const std::vector<CachedSearchMembership::HeldMember> &members = heldFilteredMembers(key.filters);
    if (byBm25) {
        QList<SearchResult> results;
        results.reserve(qsizetype(members.size()));
        for (const CachedSearchMembership::HeldMember &member : members)
            results.append(SearchDocumentFacts::resultOf(*member.fact));
        return bm25RankingOf(key, std::move(results));
    }
    CachedRelevanceRanking ranking = heldProbeRanking(key, members);
    // The listing leaves out every probe hit whatever their order, so it can be made first.
    ranking.listingOrder = listingOrder ? std::move(listingOrder)
                                        : tallyHeldMembers(members, {}, key.fileNameTerms).listingOrder;
    listRecentMatchesInOrder(ranking, listingRowsFor(ranking.ranked.size(), count));
    if (excerptRows > 0 && key.rankingExpression)
        rankProbeHitsWithExcerpts(ranking, excerptRows);
    else
        rankProbeHits(ranking);
    return ranking;
}

CachedRelevanceRanking
SQLiteIndexStore::heldProbeRanking(const CachedRelevanceRanking::Key &key,
                                   const std::vector<CachedSearchMembership::HeldMember> &members) const
{
    using Member = CachedSearchMembership::HeldMember;
    CachedRelevanceRanking ranking;
    ranking.key = key;
    // A probe of file names alone walks the index of names, which finds the same rows as
    // the full-text table's file_name column without reading every document's positions
    // of the words. A database the write connection has not given that index yet still
    // has the column.
    const bool namesIndexed = !m_connection
                                   ->query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                                          "AND name = 'document_name_fts';"))
                                   .empty();
    // A proximity probe of the text walks the bare NEAR group and keeps the rows where it
    // matches within the text, which the column filter would have kept.
    const QString contentFilter = QStringLiteral("content : ");
    for (const QString &probe : SearchRelevance::candidateExpressions(key.fileNameTerms)) {
        CancellationToken::current().throwIfCancelled();
        const bool fileNameProbe = probe.startsWith(QStringLiteral("file_name :"));
        QString sql = QStringLiteral("SELECT rowid FROM document_content_fts WHERE document_content_fts MATCH ?");
        QString expression = probe;
        const bool namesWalked = fileNameProbe && namesIndexed;
        if (namesWalked) {
            sql = QStringLiteral("SELECT rowid FROM document_name_fts WHERE document_name_fts MATCH ?");
        } else if (probe.startsWith(contentFilter + QStringLiteral("NEAR("))) {
            sql = QStringLiteral("SELECT rowid FROM document_content_fts WHERE document_content_fts MATCH ? "
                                 "AND veltora_near_in_content(document_content_fts)");
            expression = probe.mid(contentFilter.size());
        }
        // A probe of the text reads the positions of every document holding its words,
        // which over a large index is split into rowid ranges, walked at once; the index
        // of names is small enough to walk whole.
        const std::vector<std::pair<qint64, qint64>> ranges
            = namesWalked ? std::vector<std::pair<qint64, qint64>> {{0, 0}} : heldRowidRanges();
        if (ranges.size() > 1)
            sql += rowidRange(ranges.front());
        std::vector<std::vector<const Member *>> partHits(ranges.size());
        inHeldRowidRanges(ranges, [&](const SQLiteConnection &connection, int part) {
            std::vector<SQLiteBindable> bindings {expression};
            if (ranges.size() > 1) {
                bindings.emplace_back(ranges[std::size_t(part)].first);
                bindings.emplace_back(ranges[std::size_t(part)].second);
            }
            std::vector<const Member *> &found = partHits[std::size_t(part)];
            connection.forEachRow(sql, bindings, [&](const SQLiteStatement &statement) {
                const qint64 id = sqlite3_column_int64(statement.handle(), 0);
                const auto member = std::lower_bound(members.cbegin(), members.cend(), id,
                                                     [](const Member &m, qint64 wanted) { return m.id < wanted; });
                if (member != members.cend() && member->id == id)
                    found.push_back(&*member);
            });
        });
        std::vector<const Member *> hits = std::move(partHits.front());
        for (std::size_t part = 1; part < partHits.size(); ++part)
            hits.insert(hits.end(), partHits[part].cbegin(), partHits[part].cend());
        // The probe statement's order: newer first, then the larger id; a file-name probe
        // puts shorter names first.
        const auto before = [fileNameProbe](const Member *a, const Member *b) {
            if (fileNameProbe) {
                const qsizetype lengthA = sqliteLength(a->fact->fileName);
                const qsizetype lengthB = sqliteLength(b->fact->fileName);
                if (lengthA != lengthB)
                    return lengthA < lengthB;
            }
            if (a->fact->modifiedAt != b->fact->modifiedAt)
                return a->fact->modifiedAt > b->fact->modifiedAt;
            return a->id > b->id;
        };
        const size_t kept = std::min<size_t>(hits.size(), probeHitsKept);
        std::partial_sort(hits.begin(), hits.begin() + qsizetype(kept), hits.end(), before);
        for (size_t hit = 0; hit < kept; ++hit) {
            const Member &member = *hits[hit];
            if (!ranking.probed.contains(member.id)) {
                ranking.probed.insert(member.id);
                ranking.ranked.append(SearchDocumentFacts::resultOf(*member.fact));
            }
        }
    }
    return ranking;
}

std::optional<SearchQueryPlan::SQLSetQuery> SQLiteIndexStore::recentListingKey(const QStringList &fileNameTerms)
{
    QStringList conditions;
    QStringList bindings;
    for (const QString &term : fileNameTerms) {
        const QString word = term.trimmed().toLower();
        if (word.isEmpty())
            continue;
        conditions.append(QStringLiteral("LOWER(d.file_name) LIKE ? ESCAPE '\\'"));
        bindings.append(u'%' + SQLiteLikePattern::escaped(word) + u'%');
    }
    if (conditions.isEmpty())
        return std::nullopt;
    return SearchQueryPlan::SQLSetQuery {
        QStringLiteral("CASE WHEN ") + conditions.join(QStringLiteral(" OR ")) + QStringLiteral(" THEN 0 ELSE 1 END"),
        bindings};
}

void SQLiteIndexStore::listRecentMatches(CachedRelevanceRanking &ranking, const SearchQueryPlan::SQLSetQuery &members,
                                         qint64 rows) const
{
    // Among the newest matches, those whose file name holds a query word come first.
    const std::optional<SearchQueryPlan::SQLSetQuery> key = recentListingKey(ranking.key.fileNameTerms);
    const QString order = key ? key->sql + QStringLiteral(" ASC, d.modified_at DESC, d.id DESC")
                              : QStringLiteral("d.modified_at DESC, d.id DESC");
    const QString listing = commonDocumentSelect() + members.sql + QStringLiteral(")\nORDER BY ") + order
        + QStringLiteral("\nLIMIT ") + QString::number(rows) + QStringLiteral(";");
    const std::vector<SQLiteRow> listed
        = m_connection->query(listing, textBindings(members.bindings + (key ? key->bindings : QStringList())));

    QList<SearchResult> unseen;
    for (SearchResult &recent : makeSearchResults(listed)) {
        if (!ranking.probed.contains(recent.id))
            unseen.append(std::move(recent));
    }
    ranking.listed = std::move(unseen);
    ranking.listingRows = rows;
    ranking.listingComplete = qint64(listed.size()) < rows;
}

void SQLiteIndexStore::listRecentMatchesInOrder(CachedRelevanceRanking &ranking, qint64 rows) const
{
    using Place = CachedRelevanceRanking::ListingPlace;
    std::vector<Place> &order = *ranking.listingOrder;
    const size_t end = size_t(std::min<qint64>(rows, qint64(order.size())));
    if (end > ranking.orderedPlaces) {
        // The order of the listing statement: key, newer first, larger id first.
        std::partial_sort(order.begin() + qsizetype(ranking.orderedPlaces), order.begin() + qsizetype(end),
                          order.end(), [](const Place &a, const Place &b) {
                              if (a.key != b.key)
                                  return a.key < b.key;
                              if (a.modifiedAt != b.modifiedAt)
                                  return a.modifiedAt > b.modifiedAt;
                              return a.id > b.id;
                          });
        ranking.orderedPlaces = end;
    }

    // Only the places not listed yet are fetched; a place whose row fails the result-row
    // rule keeps its place and gives no result, as in the listing statement.
    const size_t begin = size_t(std::min<qint64>(ranking.listingRows, qint64(end)));
    // A held membership's places all have facts, which give their rows.
    const bool held = m_cachedSearchMembership && m_cachedSearchMembership->heldMembers;
    QList<qint64> ids;
    for (size_t place = begin; place < end; ++place) {
        const qint64 id = order[place].id;
        if (!held) {
            ids.append(id);
        } else if (!ranking.probed.contains(id)) {
            if (const SearchDocumentFacts::Fact *fact = m_searchFacts.find(id))
                ranking.listed.append(SearchDocumentFacts::resultOf(*fact));
        }
    }
    for (SearchResult &result : resultsInOrder(*m_connection, ids)) {
        if (!ranking.probed.contains(result.id))
            ranking.listed.append(std::move(result));
    }
    ranking.listingRows = rows;
    ranking.listingComplete = qint64(order.size()) < rows;
}
