/*
 * Suggests a correction for one short word in a query, using words taken from file names. context
 * accepts only a plain AND of two to four bare, all-letter terms, where exactly one term is three
 * characters long. That term becomes the one to correct, and the rest become anchors. replacement
 * splits each file name's stem into letter runs. It gives no suggestion if any run already begins
 * with the term. Otherwise it answers only when exactly one distinct folded run of two to four
 * characters, not a stop word, is one edit away.
 */
#include "Query/ShortNameSuggestion.h"

#include "Query/CaseDiacriticFolding.h"
#include "Query/FileNameStem.h"
#include "Query/SearchQueryPlan.h"
#include "Query/SpellingDistance.h"
#include "Query/UserCharacters.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// Lengths are counts of the pieces that UserCharacters yields, not UTF-16 units.
constexpr qsizetype shortTermLength = 3;
constexpr qsizetype longestTerm = 32;
constexpr qsizetype fewestTerms = 2;
constexpr qsizetype mostTerms = 4;
constexpr qsizetype shortestCandidate = 2;
constexpr qsizetype longestCandidate = 4;

// Words too common in file names to be a useful correction.
constexpr std::array<QStringView, 16> stopWords = {
    u"and", u"the", u"for", u"not", u"near", u"or", u"of", u"to",
    u"in", u"new", u"old", u"rev", u"pdf", u"doc", u"from", u"with",
};

// The argument must already be folded, because the list holds only lower-case forms.
bool isStopWord(const QString &folded)
{
    return std::find(stopWords.cbegin(), stopWords.cend(), folded) != stopWords.cend();
}

// The words of a plain AND of bare terms, as typed; false for any other shape.
bool collectTerms(const QueryNode &node, QStringList &terms)
{
    // Nested ANDs flatten, so "a AND (b AND c)" gives three terms. Any other node kind, such as
    // OR, rejects the whole query.
    if (const auto *term = node.as<QueryNode::Term>()) {
        terms.append(term->text);
        return true;
    }
    if (const auto *conjunction = node.as<QueryNode::And>()) {
        for (const QueryNode &child : conjunction->children) {
            if (!collectTerms(child, terms))
                return false;
        }
        return true;
    }
    return false;
}

bool isAllLetters(const std::vector<QStringView> &characters)
{
    return std::all_of(characters.cbegin(), characters.cend(), UserCharacters::isLetter);
}

}

namespace ShortNameSuggestion {

std::optional<Context> context(const SearchQueryPlan &plan)
{
    QStringList terms;
    if (!collectTerms(plan.root, terms))
        return std::nullopt;
    if (terms.size() < fewestTerms || terms.size() > mostTerms)
        return std::nullopt;

    Context context;
    int shortTerms = 0;
    for (const QString &term : std::as_const(terms)) {
        const std::vector<QStringView> characters = UserCharacters::split(term);
        const qsizetype length = qsizetype(characters.size());
        // For example, "pdf" counts as a short term, while "x2" rejects the query because it
        // contains a digit.
        if (length < shortTermLength || length > longestTerm || !isAllLetters(characters))
            return std::nullopt;
        if (length == shortTermLength) {
            ++shortTerms;
            context.term = term;
        } else {
            context.anchors.append(term);
        }
    }
    // "cat dog report" has two short terms and "invoice report" has none; both give nothing.
    if (shortTerms != 1)
        return std::nullopt;
    return context;
}

std::optional<QString> replacement(const QString &term, const QStringList &fileNames)
{
    const QString foldedTerm = foldCaseAndDiacritics(term);

    QStringList candidates;
    for (const QString &fileName : fileNames)
        candidates.append(UserCharacters::runs(fileNameStem(fileName), UserCharacters::isLetter));

    std::vector<QString> foldedCandidates;
    foldedCandidates.reserve(size_t(candidates.size()));
    for (const QString &candidate : std::as_const(candidates)) {
        QString folded = foldCaseAndDiacritics(candidate);
        // This runs across all candidates before any filtering. A run even longer than four
        // characters that starts with the term means the term is already found in a name.
        if (folded.startsWith(foldedTerm))
            return std::nullopt;
        foldedCandidates.push_back(std::move(folded));
    }

    // Distinct folded forms that qualified, each with the first spelling that produced it.
    std::vector<std::pair<QString, QString>> qualified;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const qsizetype length = UserCharacters::count(candidates[i]);
        const QString &folded = foldedCandidates[size_t(i)];
        if (length < shortestCandidate || length > longestCandidate || isStopWord(folded))
            continue;
        if (SpellingDistance::distance(foldedTerm, folded) != 1)
            continue;
        // For example, "Tax" and "TAX" fold alike and count once, keeping the spelling seen first.
        const bool seen = std::any_of(qualified.cbegin(), qualified.cend(),
                                      [&](const auto &entry) { return entry.first == folded; });
        if (!seen)
            qualified.emplace_back(folded, candidates[i]);
    }
    // For the term "tas", candidates "tax" and "tab" would be ambiguous, so nothing is suggested.
    if (qualified.size() != 1)
        return std::nullopt;
    return qualified.front().second;
}

}
