/*
 * Scores and orders the hits of an AI search. aiCandidate adds points for a hit's position in its
 * planned query's list, the query's stage, its bm25 rank, its recency and its title score. It then
 * adds points for each request wish the hit meets in the file name, snippet, path, type or date,
 * recording a short reason for each. Terms are normalised with TextUtilities::normalizedIndexText
 * and lower-cased. File-name and snippet matches must be whole terms under case and diacritic
 * folding, with word boundaries judged on code points. Reasons keeps the first two distinct
 * reasons in the order they were added. aiCandidatePriority sorts by score and breaks ties
 * deterministically.
 */
#include "Query/SearchResultOrdering.h"

#include "Query/AISearchRankingContext.h"
#include "Query/CaseDiacriticFolding.h"
#include "Query/SearchRelevance.h"

#include "Model/TextUtilities.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace {

// The position score is 12 minus position/10, floored at 0: position 0 gives 12, position 35 gives
// 8.5, and position 120 or later gives 0.
constexpr double earlyPositionScore = 12;
constexpr double positionsPerPoint = 10;
// The stage score is 16 minus 4 per stage: stage 0 gives 16, and stage 4 or later gives 0.
constexpr double earlyStageScore = 16;
constexpr double pointsLostPerStage = 4;
// An unranked hit gets 24. A ranked one gets -6 times its rank, capped at 48: a rank of -3 gives
// 18, a rank of -10 gives 48, and a rank of 0 or more gives 0.
constexpr double unrankedScore = 24;
constexpr double pointsPerNegativeRank = 6;
constexpr double mostRankScore = 48;
constexpr double titleScoreDivisor = 25;

// Ages in seconds: 7 days, 30 days and 180 days.
constexpr double week = 604'800;
constexpr double month = 2'592'000;
constexpr double halfYear = 15'552'000;

// Points per matched term. A phrase (a term containing a space) earns more than a word, and the
// file name earns more than the snippet.
constexpr double phraseInFileNameScore = 28;
constexpr double wordInFileNameScore = 18;
constexpr double phraseInTextScore = 20;
constexpr double wordInTextScore = 12;
constexpr double requestedTitleScore = 18;
constexpr double pathScore = 10;
constexpr double typeScore = 8;
constexpr double dateScore = 3;

// At most this many reasons reach the result list.
constexpr qsizetype reasonsShown = 2;

QString normalizedTerm(const QString &term)
{
    return TextUtilities::normalizedIndexText(term).toLower();
}

// Normalised, empty ones dropped, first occurrence kept, in order.
QStringList orderedUniqueNormalized(const QStringList &terms)
{
    QStringList result;
    for (const QString &term : terms) {
        QString normalized = normalizedTerm(term);
        if (!normalized.isEmpty() && !result.contains(normalized))
            result.append(std::move(normalized));
    }
    return result;
}

// The first raw term that normalises to `normalized`: how the person wrote it.
std::optional<QString> rawSpelling(const QString &normalized, const QStringList &rawTerms)
{
    for (const QString &raw : rawTerms) {
        if (normalizedTerm(raw) == normalized)
            return raw;
    }
    return std::nullopt;
}

char32_t codePointBefore(const QString &text, qsizetype index)
{
    // Precondition: index is at least 1. A low surrogate preceded by a high one is combined into
    // one code point; a lone surrogate is returned as it is.
    const QChar unit = text[index - 1];
    if (unit.isLowSurrogate() && index >= 2 && text[index - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[index - 2], unit);
    return unit.unicode();
}

char32_t codePointAt(const QString &text, qsizetype index)
{
    // Precondition: index is below text.size(). A high surrogate followed by a low one is combined
    // into one code point.
    const QChar unit = text[index];
    if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[index + 1]);
    return unit.unicode();
}

// Letters, numbers and "_" continue a word; so do marks, which belong to the character
// before them.
bool isWordCodePoint(char32_t codePoint)
{
    return codePoint == U'_' || QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

// True when `term` occurs in `text`, case and diacritics folded, with no word character
// touching it on either side: "lease" is in "lease-2024" but not in "leases" or "lease_2024".
bool containsWholeTerm(const QString &term, const QString &text)
{
    if (term.isEmpty() || text.isEmpty())
        return false;
    const QString foldedTerm = foldCaseAndDiacritics(term);
    const QString foldedText = foldCaseAndDiacritics(text);
    if (foldedTerm.isEmpty())
        return false;
    for (qsizetype at = foldedText.indexOf(foldedTerm); at >= 0;
         at = foldedText.indexOf(foldedTerm, at + foldedTerm.size())) {
        const qsizetype end = at + foldedTerm.size();
        // The at == 0 test must come first, because codePointBefore reads index - 1. Each search
        // resumes after the whole match it rejected.
        const bool openBefore = at == 0 || !isWordCodePoint(codePointBefore(foldedText, at));
        const bool openAfter = end == foldedText.size() || !isWordCodePoint(codePointAt(foldedText, end));
        if (openBefore && openAfter)
            return true;
    }
    return false;
}

// The matched terms as the request spelled them (highlight, then file-name, then path
// terms), each once.
QStringList orderedUniqueMatchedTerms(const QStringList &matched, const AISearchRankingContext &context)
{
    // The raw spellings are searched in this order, so a highlight term's spelling wins over the
    // same term among the file-name or path terms.
    const QStringList pool = context.highlightTerms + context.fileNameTerms + context.pathTerms;
    QStringList result;
    QSet<QString> seen;
    for (const QString &term : matched) {
        const QString normalized = normalizedTerm(term);
        if (normalized.isEmpty() || seen.contains(normalized))
            continue;
        seen.insert(normalized);
        // When no raw term normalises to this one, the normalised form itself is shown.
        result.append(rawSpelling(normalized, pool).value_or(normalized));
    }
    return result;
}

double rankScore(const std::optional<double> &rank)
{
    if (!rank)
        return unrankedScore;
    // bm25: lower is better, and only negative values mean a match worth rewarding.
    if (*rank >= 0)
        return 0;
    return std::min(mostRankScore, -pointsPerNegativeRank * *rank);
}

double recencyScore(double age)
{
    // A negative age, from a modification time after now, falls in the first band and gets 6.
    if (age < week)
        return 6;
    if (age < month)
        return 4;
    if (age < halfYear)
        return 2;
    return 0;
}

class Reasons {
public:
    void add(const QString &reason)
    {
        // Duplicates are ignored, so the same reason from two terms takes only one of the two
        // shown slots.
        if (!m_reasons.contains(reason))
            m_reasons.append(reason);
    }
    bool isEmpty() const { return m_reasons.isEmpty(); }
    QString shown() const { return m_reasons.mid(0, reasonsShown).join(QStringLiteral(" \u2022 ")); }

private:
    QStringList m_reasons;
};

QString quotedForReason(const QString &term)
{
    return u'"' + term + u'"';
}

int localizedCaseInsensitiveCompare(const QString &a, const QString &b)
{
    // A collator is not safe to share between threads; one per thread keeps the
    // comparison cheap inside a sort.
    thread_local const QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(a, b);
}

}

namespace SearchResultOrdering {

AISearchResultCandidate aiCandidate(const SearchResult &result, qint64 stageIndex, qint64 position,
                                    const AISearchRankingContext &context, double now)
{
    const QString fileName = result.fileName.toLower();
    const QString path = result.path.toLower();
    // The snippet is normalised like the terms, so comparisons see the same text forms on both
    // sides.
    const QString snippet = normalizedTerm(result.snippet);
    const QStringList highlightTerms = orderedUniqueNormalized(context.highlightTerms);
    const QStringList fileNameTerms = orderedUniqueNormalized(context.fileNameTerms);
    const QStringList pathTerms = orderedUniqueNormalized(context.pathTerms);
    QSet<QString> preferredTypes;
    for (const QString &type : context.preferredFileTypes)
        preferredTypes.insert(type.toLower());

    double score = std::max(0.0, earlyPositionScore - double(position) / positionsPerPoint);
    score += std::max(0.0, earlyStageScore - pointsLostPerStage * double(stageIndex));
    score += rankScore(result.rank);
    score += recencyScore(now - result.modifiedAt);
    // Title tiers scale down by 25: 4000 gives 160, 3000 gives 120, 2000 gives 80, 1000 gives 40,
    // and each word in the per-word tier gives 1.
    score += SearchRelevance::titleScore(result.fileName, context.highlightTerms) / titleScoreDivisor;

    Reasons reasons;
    QStringList matched;
    // Each term scores at most once: a match in the file name takes precedence, and the snippet is
    // checked only when the file name has none.
    for (const QString &term : highlightTerms) {
        const QString shown = quotedForReason(rawSpelling(term, context.highlightTerms).value_or(term));
        const bool isPhrase = term.contains(u' ');
        if (containsWholeTerm(term, fileName)) {
            score += isPhrase ? phraseInFileNameScore : wordInFileNameScore;
            matched.append(term);
            reasons.add(QStringLiteral("Filename has ") + shown);
        } else if (containsWholeTerm(term, snippet)) {
            score += isPhrase ? phraseInTextScore : wordInTextScore;
            matched.append(term);
            reasons.add(QStringLiteral("Text mentions ") + shown);
        }
    }

    // Every requested title term must appear as a whole term in the file name. An empty list earns
    // no bonus.
    const bool hasRequestedTitle = !fileNameTerms.isEmpty()
        && std::all_of(fileNameTerms.cbegin(), fileNameTerms.cend(),
                       [&](const QString &term) { return containsWholeTerm(term, fileName); });
    if (hasRequestedTitle) {
        score += requestedTitleScore;
        reasons.add(QStringLiteral("Filename matches the requested title"));
    }

    for (const QString &term : pathTerms) {
        // Path terms match as plain substrings, not whole terms, so "tax" matches a path
        // containing "taxes".
        if (path.contains(term)) {
            score += pathScore;
            reasons.add(QStringLiteral("Path includes ") + rawSpelling(term, context.pathTerms).value_or(term));
        }
    }

    // The type matches case-insensitively, and the reason shows it in upper case.
    if (!preferredTypes.isEmpty() && preferredTypes.contains(result.fileType.toLower())) {
        score += typeScore;
        reasons.add(QStringLiteral("Type is ") + result.fileType.toUpper());
    }

    // The store has already narrowed by date; the bonus only mirrors that the request
    // asked for a range.
    if (context.dateFrom || context.dateTo) {
        score += dateScore;
        reasons.add(QStringLiteral("Date fits the requested range"));
    }

    // Every candidate ends with at least one reason; the fallback depends only on whether the
    // snippet is empty.
    if (reasons.isEmpty())
        reasons.add(snippet.isEmpty() ? QStringLiteral("Matched the AI search plan")
                                      : QStringLiteral("Matched the document text"));

    AISearchResultCandidate candidate{result, stageIndex, position, score};
    candidate.result.matchReason = reasons.shown();
    // matchedTerms lists each matched term once, in the order the terms matched.
    candidate.result.matchedTerms = orderedUniqueMatchedTerms(matched, context);
    return candidate;
}

bool aiCandidatePriority(const AISearchResultCandidate &a, const AISearchResultCandidate &b)
{
    // When every key below ties, this returns false in both directions, so the two candidates
    // count as equivalent.
    if (a.score != b.score)
        return a.score > b.score;
    const std::optional<double> &rankA = a.result.rank;
    const std::optional<double> &rankB = b.result.rank;
    // A ranked result comes before an unranked one.
    if (rankA.has_value() != rankB.has_value())
        return rankA.has_value();
    // Both ranks are present here, since their presence was equal; the lower bm25 value comes
    // first.
    if (rankA && *rankA != *rankB)
        return *rankA < *rankB;
    if (a.stageIndex != b.stageIndex)
        return a.stageIndex < b.stageIndex;
    // The newer file comes first.
    if (a.result.modifiedAt != b.result.modifiedAt)
        return a.result.modifiedAt > b.result.modifiedAt;
    if (const int order = localizedCaseInsensitiveCompare(a.result.fileName, b.result.fileName); order != 0)
        return order < 0;
    return a.position < b.position;
}

}
