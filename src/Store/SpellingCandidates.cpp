/*
 * Picks and orders spelling suggestions in memory. Vocabulary rows are cut to the most frequent,
 * then kept when near the typed word or its stem, and ranked by distance, frequency and code-point
 * order. A few of the ranked terms are then chosen to have their written forms read. Text
 * comparisons walk Unicode scalars so that ties fall as SQLite orders text.
 */
#include "Store/SpellingCandidates.h"

#include "Query/SpellingDistance.h"

#include <algorithm>

namespace {

// The scalar at `index`, which moves past it; a lone surrogate stands for itself.
char32_t nextScalar(const QString &text, qsizetype &index)
{
    // Advances index by two for a valid surrogate pair, else by one.
    const QChar unit = text[index++];
    if (unit.isHighSurrogate() && index < text.size() && text[index].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[index++]);
    return unit.unicode();
}

}

namespace SpellingCandidates {

bool codePointLess(const QString &a, const QString &b)
{
    qsizetype left = 0;
    qsizetype right = 0;
    while (left < a.size() && right < b.size()) {
        const char32_t x = nextScalar(a, left);
        const char32_t y = nextScalar(b, right);
        if (x != y)
            return x < y;
    }
    // One text ran out: the shorter prefix is less, so "ab" precedes "abc", and equal texts give
    // false as a strict order needs.
    return left == a.size() && right < b.size();
}

std::vector<PrefilterRow> mostFrequent(std::vector<PrefilterRow> rows)
{
    std::sort(rows.begin(), rows.end(), [](const PrefilterRow &a, const PrefilterRow &b) {
        if (a.occurrences != b.occurrences)
            return a.occurrences > b.occurrences;
        return codePointLess(a.term, b.term);
    });
    // The cut comes after sorting, so the 200 rows kept are the most frequent ones.
    if (qsizetype(rows.size()) > prefilterLimit)
        rows.resize(size_t(prefilterLimit));
    return rows;
}

std::vector<Candidate> candidates(const QString &typedWord, const QString &stem,
                                  const std::vector<PrefilterRow> &rows)
{
    std::vector<Candidate> kept;
    for (const PrefilterRow &row : rows) {
        // The stem is kept at distance 0 without any distance check; rankedSuggestions drops it
        // later.
        if (row.term == stem) {
            kept.push_back({row.term, row.occurrences, 0, 0});
            continue;
        }
        const int literal = SpellingDistance::distance(stem, row.term);
        // E.g. a literal distance of 3 and a forgiving distance of 1 keep the row at distance 1,
        // literal 3; were both 3, the row is skipped.
        const int forgiving = std::min(SpellingDistance::suggestionDistance(typedWord, row.term, trailingSlack), literal);
        if (forgiving > maximumDistance)
            continue;
        // A term that differs from the stem is never offered as an exact match, even when
        // the typed word's slack makes it look like one.
        kept.push_back({row.term, row.occurrences, std::max(forgiving, 1), literal});
    }
    return kept;
}

QList<VocabularySuggestion> rankedSuggestions(std::vector<Candidate> candidates)
{
    std::erase_if(candidates, [](const Candidate &candidate) { return candidate.distance == 0; });
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        if (a.literalDistance != b.literalDistance)
            return a.literalDistance < b.literalDistance;
        if (a.occurrences != b.occurrences)
            return a.occurrences > b.occurrences;
        return codePointLess(a.term, b.term);
    });
    QList<VocabularySuggestion> suggestions;
    suggestions.reserve(qsizetype(candidates.size()));
    for (const Candidate &candidate : candidates)
        suggestions.append({candidate.term, candidate.occurrences});
    return suggestions;
}

QList<VocabularySuggestion> writtenFormCandidates(const QString &typedWord, const QList<VocabularySuggestion> &ranked)
{
    if (ranked.isEmpty())
        return {};
    std::vector<std::pair<int, qsizetype>> byDistance;
    byDistance.reserve(size_t(ranked.size()));
    for (qsizetype rank = 0; rank < ranked.size(); ++rank)
        byDistance.emplace_back(SpellingDistance::distance(typedWord, ranked[rank].term), rank);
    const qsizetype nearest = std::min<qsizetype>(writtenFormReadings, qsizetype(byDistance.size()));
    // Pairs compare by the typed word's distance and then by the lower rank; only the nearest
    // writtenFormReadings (4) are put in place.
    std::partial_sort(byDistance.begin(), byDistance.begin() + nearest, byDistance.end());
    // Rank 0 is always included; sort and unique drop its duplicate when it is also among the
    // nearest, so at most 5 come back, in rank order.
    std::vector<qsizetype> ranks{0};
    for (qsizetype index = 0; index < nearest; ++index)
        ranks.push_back(byDistance[size_t(index)].second);
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    QList<VocabularySuggestion> chosen;
    for (const qsizetype rank : ranks)
        chosen.append(ranked[rank]);
    return chosen;
}

}
