/*
 * Derives ranking signals from file names and query terms, and builds small FTS5 expressions for
 * probing. Title and version scores both read a name as the folded letter-and-number runs of
 * fileNameStem; nameScores splits each name once and fills both tables from that one split.
 * probeTerms gates completeWordExpression, writtenWords and candidateExpressions alike, so all
 * three give nothing for the same inputs. Quoting doubles inner double quotes.
 */
#include "Query/SearchRelevance.h"

#include "Query/CaseDiacriticFolding.h"
#include "Query/FileNameStem.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/UserCharacters.h"

#include "Model/SearchResult.h"

#include <QSet>

#include <algorithm>

namespace {

// The tiers are ordered so that any higher tier beats the per-word tier: at most 32 words times 25
// gives 800, below the 1000 for all prefixes.
constexpr qsizetype mostTitleQueryWords = 32;
constexpr int sameWordsScore = 4000;
constexpr int contiguousRunScore = 3000;
constexpr int allWordsScore = 2000;
constexpr int allPrefixesScore = 1000;
constexpr int perWordScore = 25;

constexpr qsizetype mostProbeTerms = 6;
constexpr qsizetype shortestUsefulProbeTerm = 3;
// The NEAR distance in the content probe of candidateExpressions.
constexpr int proximityTokens = 15;

bool isOneOf(const QString &word, std::initializer_list<QStringView> list)
{
    // The words are compared to the list's QStringView entries exactly, so callers pass folded
    // words.
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool isVersionWord(const QString &word)
{
    return isOneOf(word, {u"draft", u"unsigned", u"unexecuted", u"signed", u"executed", u"final"});
}

bool isNegativeVersionWord(const QString &word)
{
    return isOneOf(word, {u"draft", u"unsigned", u"unexecuted"});
}

bool isPositiveVersionWord(const QString &word)
{
    return isOneOf(word, {u"signed", u"executed"});
}

bool isNegationWord(const QString &word)
{
    return isOneOf(word, {u"not", u"non"});
}

QStringList words(QStringView text)
{
    return UserCharacters::runs(foldCaseAndDiacritics(text.toString()), UserCharacters::isLetterOrNumber);
}

QStringList queryWords(const QStringList &terms)
{
    QStringList result;
    for (const QString &term : terms)
        result.append(words(term));
    return result;
}

bool containsRun(const QStringList &haystack, const QStringList &run)
{
    return std::search(haystack.cbegin(), haystack.cend(), run.cbegin(), run.cend()) != haystack.cend();
}

bool beginsSomeWord(const QString &prefix, const QStringList &names)
{
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) { return name.startsWith(prefix); });
}

int versionScore(const QStringList &nameWords)
{
    // The negation pairs are checked first, so "not final" gives -1 before the lone "final" could
    // give 1.
    for (qsizetype i = 0; i + 1 < nameWords.size(); ++i) {
        if (isNegationWord(nameWords[i]) && isVersionWord(nameWords[i + 1]))
            return -1;
    }
    // Negative words win over positive ones: "signed draft" gives -1. "unsigned" is a word of its
    // own, so it never counts as "signed".
    if (std::any_of(nameWords.cbegin(), nameWords.cend(), isNegativeVersionWord))
        return -1;
    if (std::any_of(nameWords.cbegin(), nameWords.cend(), isPositiveVersionWord))
        return 2;
    if (nameWords.contains(QStringLiteral("final")))
        return 1;
    return 0;
}

int titleScoreOf(const QStringList &name, const QStringList &query)
{
    // Worked tiers for the name words lease, agreement, 2024: the query lease agreement gives 3000
    // (a contiguous run), agreement lease gives 2000, lea agr gives 1000, and lease foo gives 25.
    if (name == query)
        return sameWordsScore;
    // The size check skips the run search when the query has more words than the name and so
    // cannot fit inside it.
    if (name.size() >= query.size() && containsRun(name, query))
        return contiguousRunScore;
    const auto isNameWord = [&](const QString &word) { return name.contains(word); };
    if (std::all_of(query.cbegin(), query.cend(), isNameWord))
        return allWordsScore;
    if (std::all_of(query.cbegin(), query.cend(), [&](const QString &word) { return beginsSomeWord(word, name); }))
        return allPrefixesScore;
    return perWordScore * int(std::count_if(query.cbegin(), query.cend(), isNameWord));
}

bool scoresTitles(const QStringList &query)
{
    // Empty queries and queries of more than 32 words get no title score, which also keeps
    // titleScoreOf from seeing an empty query.
    return !query.isEmpty() && query.size() <= mostTitleQueryWords;
}

bool scoresVersions(const QStringList &query)
{
    // A query naming any version word, such as "signed lease", turns version scoring off.
    return std::none_of(query.cbegin(), query.cend(), isVersionWord);
}

// Lower-cased, first occurrence kept; absent unless they can be probed (1 to 6 terms,
// none empty, one longer than 2 characters): shorter sets are too vague to prefer an
// excerpt by, longer ones too costly to probe.
std::optional<QStringList> probeTerms(const QStringList &terms)
{
    QStringList normalized;
    for (const QString &term : terms) {
        // Terms are only lower-cased here, not folded, so "Café" and "cafe" stay two distinct
        // terms.
        QString lowered = term.toLower();
        if (!normalized.contains(lowered))
            normalized.append(std::move(lowered));
    }
    if (normalized.isEmpty() || normalized.size() > mostProbeTerms)
        return std::nullopt;
    if (std::any_of(normalized.cbegin(), normalized.cend(), [](const QString &term) { return term.isEmpty(); }))
        return std::nullopt;
    // At least one term needs 3 or more characters as UserCharacters counts them.
    const bool hasUsefulTerm = std::any_of(normalized.cbegin(), normalized.cend(), [](const QString &term) {
        return UserCharacters::count(term) >= shortestUsefulProbeTerm;
    });
    if (!hasUsefulTerm)
        return std::nullopt;
    return normalized;
}

// FTS5 reads its expression as a C string: a NUL inside the quotes would end it there and
// fail the statement, so it separates words as white space does.
QString quoted(const QString &term)
{
    QString escaped = term;
    // For example, a"b becomes "a""b", and an embedded NUL becomes a space.
    escaped.replace(u'"', QStringLiteral("\"\"")).replace(QChar(u'\0'), u' ');
    return u'"' + escaped + u'"';
}

QString quotedJoined(const QStringList &terms, QStringView separator)
{
    QStringList quotedTerms;
    quotedTerms.reserve(terms.size());
    for (const QString &term : terms)
        quotedTerms.append(quoted(term));
    return quotedTerms.join(separator);
}

}

namespace SearchRelevance {

int titleScore(const QString &fileName, const QStringList &terms)
{
    const QStringList query = queryWords(terms);
    // A query outside the scoring range gives 0 without splitting the file name.
    if (!scoresTitles(query))
        return 0;
    return titleScoreOf(words(fileNameStem(fileName)), query);
}

NameScores nameScores(const QList<SearchResult> &results, const QStringList &terms)
{
    const QStringList query = queryWords(terms);
    const bool titles = scoresTitles(query);
    const bool versions = scoresVersions(query);
    NameScores scores;
    scores.titleScores.reserve(results.size());
    if (versions)
        scores.versionScores.reserve(results.size());
    for (const SearchResult &result : results) {
        // With titles off, every id still gets a title score of 0; the name is split only when
        // version scoring needs it.
        if (!titles) {
            scores.titleScores.insert(result.id, 0);
            if (!versions)
                continue;
        }
        const QStringList name = words(fileNameStem(result.fileName));
        if (titles)
            scores.titleScores.insert(result.id, titleScoreOf(name, query));
        if (versions)
            scores.versionScores.insert(result.id, versionScore(name));
    }
    return scores;
}

QHash<qint64, int> versionScores(const std::vector<SearchResult> &results, const QStringList &terms)
{
    const QStringList query = queryWords(terms);
    // When the query names a version, the hash comes back empty, with no zero entries.
    if (!scoresVersions(query))
        return {};
    QHash<qint64, int> scores;
    scores.reserve(qsizetype(results.size()));
    for (const SearchResult &result : results)
        scores.insert(result.id, versionScore(words(fileNameStem(result.fileName))));
    return scores;
}

std::optional<QString> completeWordExpression(const QStringList &terms)
{
    const std::optional<QStringList> probe = probeTerms(terms);
    if (!probe)
        return std::nullopt;
    // For example, Lease, lease, rent gives "lease" AND "rent".
    return quotedJoined(*probe, u" AND ");
}

QStringList writtenWords(const QStringList &terms, const QStringList &bareWords)
{
    const std::optional<QStringList> probe = probeTerms(terms);
    if (!probe)
        return {};
    QSet<QString> bare;
    for (const QString &word : bareWords) {
        // A number has no other forms, and a term of several words is a phrase to FTS5.
        const QString lowered = word.toLower();
        // This is true only when folding and splitting leave the word as one whole run, so
        // "e-mail" (two runs) does not count.
        const bool oneWord = words(lowered) == QStringList {foldCaseAndDiacritics(lowered)};
        if (oneWord && SearchQueryCompiler::usesPrefixMatching(word))
            bare.insert(lowered);
    }
    QStringList written;
    written.reserve(probe->size());
    // The result lines up with the probe terms position by position, holding an empty string where
    // any form of the stem counts.
    for (const QString &term : *probe)
        written.append(bare.contains(term) ? term : QString());
    return written;
}

QStringList candidateExpressions(const QStringList &terms)
{
    const std::optional<QStringList> probe = probeTerms(terms);
    if (!probe)
        return {};
    // The phrase of all terms is one FTS5 string: the joined text quoted as a whole.
    QStringList expressions{QStringLiteral("file_name : ") + quoted(probe->join(u' '))};
    // A single term gets only the file-name phrase.
    if (probe->size() >= 2) {
        expressions.append(QStringLiteral("file_name : (") + quotedJoined(*probe, u" AND ") + u')');
        // For example, lease, rent gives content : NEAR("lease" "rent", 15).
        expressions.append(QStringLiteral("content : NEAR(") + quotedJoined(*probe, u" ") + QStringLiteral(", ")
                           + QString::number(proximityTokens) + u')');
    }
    return expressions;
}

}
