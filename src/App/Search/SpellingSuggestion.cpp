/*
 * Builds a corrected query for a search. It first tries a short-name correction from the store,
 * then vocabulary corrections of up to three longer plain words. positiveBareTerms collects the
 * plain words outside NOT, phrases and proximities, and spellingCandidates filters them.
 * replacement runs each store lookup as background work and swaps usable corrections into the
 * text. A result is offered only when it differs from the query and still parses. A cancellation
 * at any point gives no suggestion; any other lookup failure is logged and skipped.
 */
#include "App/Search/SpellingSuggestion.h"

#include "App/Search/SearchResultAssembly.h"
#include "Model/MaroviError.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"
#include "Query/ShortNameSuggestion.h"
#include "Query/UserCharacters.h"
#include "Store/SQLiteIndexStore.h"
#include "Store/VocabularyCorrection.h"
#include "Support/CancellationError.h"
#include "Support/DebugConsole.h"
#include "Support/WithBackgroundWork.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Shorter words have too many near neighbours in any vocabulary to correct reliably.
constexpr qsizetype shortestSpellingCandidate = 4;
// Bounds the store work of one search.
constexpr qsizetype mostSpellingCandidates = 3;

// A suggestion equal to one of these would turn a word into an operator of the query.
constexpr std::array<QStringView, 4> operatorWords = {u"and", u"or", u"not", u"near"};

bool isSpellingCandidate(const QString &word)
{
    // Length is counted in the pieces UserCharacters::split returns, not in QChars. There must be
    // at least four pieces, and every one must pass isLetterOrNumber.
    const std::vector<QStringView> characters = UserCharacters::split(word);
    return qsizetype(characters.size()) >= shortestSpellingCandidate
        && std::all_of(characters.cbegin(), characters.cend(), UserCharacters::isLetterOrNumber);
}

bool isOperatorWord(const QString &word)
{
    // Lower-cased so that "AND" or "Near" match the lower-case list as well.
    const QString lower = word.toLower();
    return std::find(operatorWords.cbegin(), operatorWords.cend(), lower) != operatorWords.cend();
}

bool isUsable(const VocabularyCorrection &correction)
{
    // The suggestion must occur strictly more often than the baseline. With 12 occurrences against
    // a baseline of 12 it is rejected.
    return correction.suggestion && correction.suggestion->occurrences > correction.baseline
        && !isOperatorWord(correction.suggestion->term);
}

// A correction is offered only when the corrected text is still a valid query.
bool parses(const QString &query)
{
    try {
        // Operator prefixes are split off first and only the remaining text is parsed. Only a
        // SearchQueryParseError counts as "does not parse"; any other exception propagates to the
        // caller.
        SearchQueryParser().parse(SearchOperatorParser::parse(query).query);
        return true;
    } catch (const SearchQueryParseError &) {
        return false;
    }
}

// The search model may run without a console; a lookup that fails then fails quietly.
void warn(DebugConsole *console, const QString &message)
{
    if (console)
        console->log(message, DebugLogLevel::warning);
}

QStringList spellingCandidates(const SearchQueryPlan &plan)
{
    const QStringList words =
        SearchResultAssembly::orderedUniqueStrings(SpellingSuggestion::positiveBareTerms(plan.root));
    QStringList candidates;
    for (const QString &word : words) {
        // The limit counts only accepted words, so skipped ones cost nothing. From "cat receit
        // adress teh langauge" the candidates are receit, adress and langauge; "cat" and "teh" are
        // too short.
        if (candidates.size() == mostSpellingCandidates)
            break;
        if (isSpellingCandidate(word))
            candidates.append(word);
    }
    return candidates;
}

}

namespace SpellingSuggestion {

QStringList positiveBareTerms(const QueryNode &node, bool negated)
{
    // A term under any NOT yields nothing, however deep the NOT sits.
    if (const auto *term = node.as<QueryNode::Term>())
        return negated ? QStringList() : QStringList{term->text};
    // The flag is never reset to false, so a NOT inside a NOT still excludes its terms.
    if (const auto *negation = node.as<QueryNode::Not>())
        return positiveBareTerms(*negation->child, true);
    const std::vector<QueryNode> *children = nullptr;
    if (const auto *conjunction = node.as<QueryNode::And>())
        children = &conjunction->children;
    else if (const auto *disjunction = node.as<QueryNode::Or>())
        children = &disjunction->children;
    // A phrase or a proximity is meant as written; correcting one word of it would change
    // what it asks for.
    if (!children)
        return {};
    QStringList terms;
    // Children inherit the current flag, so both words of NOT(a AND b) are excluded.
    for (const QueryNode &child : *children)
        terms += positiveBareTerms(child, negated);
    return terms;
}

QString replacingToken(const QString &token, const QString &replacement, const QString &text)
{
    // The lookarounds match the token only where no letter, number or underscore is next to it,
    // and escape makes its characters literal. For token "teh", "teh tehran" has only its first
    // word replaced.
    const QRegularExpression pattern(QStringLiteral("(?<![\\p{L}\\p{N}_])") + QRegularExpression::escape(token)
                                         + QStringLiteral("(?![\\p{L}\\p{N}_])"),
                                     QRegularExpression::CaseInsensitiveOption);
    // A pattern that fails to compile leaves the text unchanged rather than guessing.
    if (!pattern.isValid())
        return text;
    // The pattern has no capturing group, so nothing in the replacement can read as a back
    // reference: it is inserted as written.
    return QString(text).replace(pattern, replacement);
}

QCoro::Task<std::optional<QString>> replacement(QString query, SearchQueryPlan plan,
                                                SearchResultFilters effectiveFilters,
                                                std::shared_ptr<SQLiteIndexStore> store, DebugConsole *console,
                                                CancellationToken token,
                                                std::optional<std::chrono::nanoseconds> shortNameBudget)
{
    // Parsed only for its filters; the short-name replacement below works on the whole query text.
    const SearchOperatorParser::ParseResult operators = SearchOperatorParser::parse(query);

    // A from: or to: search looks only at mail, whose names the short-name lookup does
    // not read.
    const std::optional<ShortNameSuggestion::Context> shortName =
        operators.filters.isMailOnly() ? std::nullopt : ShortNameSuggestion::context(plan);
    // The context may be absent for this plan, in which case only vocabulary corrections are
    // tried.
    if (shortName) {
        SearchResultFilters inFolders;
        // Only the folder path terms of the typed operators are merged into the effective filters.
        inFolders.pathTerms = operators.filters.pathTerms;
        const SearchResultFilters filters = effectiveFilters.merged(inFolders);
        std::optional<QString> corrected;
        try {
            auto lookup = withBackgroundWork(
                [store, word = shortName->term, anchors = shortName->anchors, filters, shortNameBudget] {
                    return shortNameBudget ? store->shortNameCorrection(word, anchors, filters, *shortNameBudget)
                                           : store->shortNameCorrection(word, anchors, filters);
                },
                token);
            corrected = co_await lookup;
        } catch (const CancellationError &) {
            // A cancellation ends the whole suggestion instead of falling through to vocabulary
            // corrections.
            co_return std::nullopt;
        } catch (const std::exception &error) {
            // Any other failure is only logged, and the vocabulary corrections below are still
            // tried.
            warn(console, QStringLiteral("Short-name suggestion unavailable: ") + errorDescription(error));
        }
        // A short-name correction that does not parse also falls through to vocabulary
        // corrections.
        if (corrected) {
            const QString candidate = SearchOperatorParser::replacingBareToken(shortName->term, *corrected, query);
            if (parses(candidate))
                co_return candidate;
        }
    }

    const QStringList candidates = spellingCandidates(plan);
    if (candidates.isEmpty())
        co_return std::nullopt;
    // Corrections accumulate: each replacement works on the text left by the one before.
    QString corrected = query;
    for (const QString &word : candidates) {
        // Checked before each lookup, so a cancellation between words starts no further store
        // work.
        if (token.isCancelled())
            co_return std::nullopt;
        try {
            auto lookup = withBackgroundWork([store, word] { return store->spellingCorrection(word); }, token);
            const VocabularyCorrection correction = co_await lookup;
            // Every case-insensitive whole-word occurrence is replaced, including ones inside
            // quotes or operator values.
            if (isUsable(correction))
                corrected = replacingToken(word, correction.suggestion->term, corrected);
        } catch (const CancellationError &) {
            co_return std::nullopt;
        } catch (const std::exception &error) {
            // A failing word is skipped and the remaining candidates are still looked up.
            warn(console, QStringLiteral("Spelling suggestion lookup failed for '") + word + QStringLiteral("': ")
                              + errorDescription(error));
        }
    }
    // Unchanged text means no usable correction was found, so there is nothing to offer.
    if (corrected == query || !parses(corrected))
        co_return std::nullopt;
    co_return corrected;
}

}
