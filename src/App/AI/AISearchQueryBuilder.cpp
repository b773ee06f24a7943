/*
 * Turns request text and a planner's concept groups into Boolean query strings. fallbackTerms
 * takes quoted phrases and content words out of text, and fallbackBooleanQuery joins them with AND
 * as fragments, each bare or straight-quoted. query ORs a planner's alternatives within each
 * concept group, ANDs the groups, and throws invalidResponse on an answer it cannot use.
 * groundedBackup builds a one-group query from alternative words that the request's terms and the
 * index context both hold. candidateQueries orders the queries a search tries, and rescueQueries
 * widens terms with hyphen variants and legal synonyms; the only state is word tables built once
 * on first use.
 */
#include "App/AI/AISearchQueryBuilder.h"

#include "App/AI/AISearchIntent.h"
#include "App/AI/AISearchPlan.h"
#include "App/AI/AISearchPlannerError.h"
#include "App/AI/AISearchText.h"
#include "App/AI/UserCalendar.h"
#include "Query/UserCharacters.h"
#include "Support/WallClock.h"

#include <QHash>

#include <unicode/calendar.h>

namespace {

// Caps the terms fallbackTerms returns; quoted phrases come first in its list, so they are the
// last to be cut.
constexpr qsizetype maximumFallbackTerms = 8;
constexpr qsizetype maximumQueryFragments = 12;
// query throws invalidResponse beyond this many concept groups, and also on none.
constexpr qsizetype maximumConceptGroups = 4;
// Only the first five alternatives of each group are read, before any length or reserved-word
// check.
constexpr qsizetype consideredAlternatives = 5;
// An alternative is kept only when its space-normalized text takes 1 to 120 bytes in UTF-8, so a
// non-Latin alternative reaches the limit in fewer characters.
constexpr qsizetype maximumAlternativeUtf8Bytes = 120;
// Only the first twelve terms are widened by rescueQueries, and each widened group keeps at most
// four entries, the term itself counting as one.
constexpr qsizetype maximumExpandedTerms = 12;
constexpr qsizetype maximumExpansionGroupSize = 4;

// Words fallbackTerms drops as request phrasing or file-type names rather than content; checked
// through isListed, so letter case never matters.
const QSet<QString> &stopWords()
{
    static const QSet<QString> words = AISearchText::keySet({
        QStringLiteral("a"), QStringLiteral("about"), QStringLiteral("all"), QStringLiteral("an"),
        QStringLiteral("and"), QStringLiteral("any"), QStringLiteral("are"), QStringLiteral("attachments"),
        QStringLiteral("can"), QStringLiteral("containing"), QStringLiteral("discuss"), QStringLiteral("discusses"),
        QStringLiteral("discussing"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("document"),
        QStringLiteral("documents"), QStringLiteral("email"), QStringLiteral("emails"), QStringLiteral("excel"),
        QStringLiteral("file"), QStringLiteral("files"), QStringLiteral("find"), QStringLiteral("for"),
        QStringLiteral("from"), QStringLiteral("give"), QStringLiteral("has"), QStringLiteral("have"),
        QStringLiteral("i"), QStringLiteral("in"), QStringLiteral("is"), QStringLiteral("it"),
        QStringLiteral("looking"), QStringLiteral("me"), QStringLiteral("mentioning"), QStringLiteral("my"),
        QStringLiteral("natural"), QStringLiteral("need"), QStringLiteral("of"), QStringLiteral("on"),
        QStringLiteral("or"), QStringLiteral("pdf"), QStringLiteral("pdfs"), QStringLiteral("please"),
        QStringLiteral("powerpoint"), QStringLiteral("pptx"), QStringLiteral("presentation"),
        QStringLiteral("presentations"), QStringLiteral("search"), QStringLiteral("show"),
        QStringLiteral("spreadsheet"), QStringLiteral("spreadsheets"), QStringLiteral("that"), QStringLiteral("the"),
        QStringLiteral("these"), QStringLiteral("this"), QStringLiteral("those"), QStringLiteral("to"),
        QStringLiteral("want"), QStringLiteral("with"), QStringLiteral("word"), QStringLiteral("wordperfect"),
        QStringLiteral("wpd"), QStringLiteral("xlsx"), QStringLiteral("what"), QStringLiteral("which"),
        QStringLiteral("where"), QStringLiteral("when"), QStringLiteral("who"), QStringLiteral("why"),
        QStringLiteral("how"), QStringLiteral("does"), QStringLiteral("did"), QStringLiteral("mention"),
        QStringLiteral("mentions"), QStringLiteral("tell"), QStringLiteral("summarize"), QStringLiteral("summary"),
        QStringLiteral("explain"), QStringLiteral("list"), QStringLiteral("say"), QStringLiteral("says"),
        QStringLiteral("regarding"), QStringLiteral("related"), QStringLiteral("latest"), QStringLiteral("recent"),
        QStringLiteral("locate"), QStringLiteral("look"),
    });
    return words;
}

// Related wording from legal practice, keyed by the lower-cased term; the order of the
// related terms is the order in which they widen a query.
const QHash<QString, QStringList> &synonymMap()
{
    static const QHash<QString, QStringList> map = [] {
        // Keys hold spaces, hyphens and dots as written, and relatedTerms looks up the whole
        // normalized term, so "rule 1.6" matches while "1.6" alone does not.
        const std::pair<const char *, QStringList> entries[] = {
            {"answer", {QStringLiteral("response"), QStringLiteral("responsive pleading")}},
            {"attorney-client",
             {QStringLiteral("privilege"), QStringLiteral("confidential"), QStringLiteral("communication")}},
            {"client communication", {QStringLiteral("communication"), QStringLiteral("correspondence")}},
            {"complaint", {QStringLiteral("petition"), QStringLiteral("filing"), QStringLiteral("pleading")}},
            {"confidentiality", {QStringLiteral("confidential"), QStringLiteral("privilege")}},
            {"draft", {QStringLiteral("proposed"), QStringLiteral("revision")}},
            {"email", {QStringLiteral("message"), QStringLiteral("correspondence")}},
            {"engagement letter", {QStringLiteral("retainer"), QStringLiteral("engagement")}},
            {"letter", {QStringLiteral("correspondence")}},
            {"motion", {QStringLiteral("application"), QStringLiteral("request")}},
            {"privilege", {QStringLiteral("confidential"), QStringLiteral("waiver")}},
            {"retainer", {QStringLiteral("engagement"), QStringLiteral("engagement letter")}},
            {"rule 1.4", {QStringLiteral("communication"), QStringLiteral("client communication")}},
            {"rule 1.6",
             {QStringLiteral("confidentiality"), QStringLiteral("confidential information"),
              QStringLiteral("client communication")}},
        };
        QHash<QString, QStringList> built;
        for (const auto &[key, related] : entries)
            built.insert(QString::fromLatin1(key), related);
        return built;
    }();
    return map;
}

// Dropped from the model's alternatives: they narrow nothing in a legal archive.
const QSet<QString> &genericWords()
{
    static const QSet<QString> words = AISearchText::keySet({QStringLiteral("legal"), QStringLiteral("information")});
    return words;
}

bool isReservedWord(const QString &alternative)
{
    static const QSet<QString> words =
        AISearchText::keySet({QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT")});
    // The alternative is upper-cased before keying, so "and", "Or" and "NOT" are all rejected as
    // alternatives in query.
    return words.contains(AISearchText::comparisonKey(alternative.toUpper()));
}

bool isListed(const QSet<QString> &words, const QString &text)
{
    return words.contains(AISearchText::lowerCaseKey(text));
}

struct QuotedPhrasesAndRemainder {
    QStringList phrases;
    QString remainder;
};

// Any quote character opens a phrase and any closes it; an unclosed phrase runs to the
// end of the text. Each phrase leaves one space in the remainder.
QuotedPhrasesAndRemainder extractQuotedPhrasesAndRemainder(const QString &text)
{
    QuotedPhrasesAndRemainder split;
    QString collected;
    bool insidePhrase = false;
    // A phrase empty after space normalization, such as the one between two adjacent quotes, is
    // dropped, though the remainder still gets its space.
    const auto finishPhrase = [&] {
        const QString phrase = AISearchText::spaceNormalized(collected);
        if (!phrase.isEmpty())
            split.phrases.append(phrase);
        collected.clear();
    };
    // Steps through UTF-16 code units, each quote character toggling between phrase and remainder.
    // Example: a "b c" d gives the phrase "b c" and the remainder "a   d": the text before the
    // quote, one space for the phrase, then " d".
    for (const QChar character : text) {
        if (!AISearchText::isQuoteCharacter(character)) {
            collected.append(character);
        } else if (insidePhrase) {
            finishPhrase();
            split.remainder.append(QLatin1Char(' '));
            insidePhrase = false;
        } else {
            split.remainder.append(collected);
            collected.clear();
            insidePhrase = true;
        }
    }
    // An unclosed phrase is still kept, with no space added; otherwise the trailing text joins the
    // remainder.
    if (insidePhrase)
        finishPhrase();
    else
        split.remainder.append(collected);
    return split;
}

// The characters of a fallback word; the dot keeps a number such as 1.4 together as one word.
bool isWordCharacter(QStringView character)
{
    return AISearchText::isLetterOrNumeric(character) || character == u'.' || character == u'-' || character == u'_';
}

// Unlike a word character, a dot is not bare, so searchFragment quotes a term such as 1.4.
bool isBareFragmentCharacter(QStringView character)
{
    return AISearchText::isLetterOrNumeric(character) || character == u'_' || character == u'-';
}

// The query language reads these bare words as operators in any letter case, so the
// "near" of "contracts near the station" must be quoted to stay a word.
bool isOperatorWord(const QString &word)
{
    // Checked through isListed, so "Near" or "NOT" is quoted as well.
    static const QSet<QString> words = AISearchText::keySet(
        {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"), QStringLiteral("near")});
    return isListed(words, word);
}

// Empty when nothing of the term is left to search for.
QString searchFragment(const QString &term)
{
    QString text = AISearchText::spaceNormalized(term);
    // The term's own straight quotes are removed so they do not nest inside the quotes added
    // below.
    text.remove(QLatin1Char('"'));
    const auto quoted = [&text] {
        const QString phrase = AISearchText::straightQuoted(text);
        // A quoted result of two characters or fewer counts as nothing left, so the fragment is
        // empty.
        return phrase.size() > 2 ? phrase : QString();
    };
    if (isOperatorWord(text))
        return quoted();
    // Any character other than a letter, number, underscore or hyphen, such as a space or a dot,
    // makes the term a quoted phrase: "rule 1.4" and "1.4" are quoted, while attorney-client stays
    // bare.
    for (const QStringView character : UserCharacters::split(text)) {
        if (!isBareFragmentCharacter(character))
            return quoted();
    }
    return text;
}

QStringList fragments(const QStringList &terms)
{
    QStringList kept;
    for (const QString &term : terms) {
        QString fragment = searchFragment(term);
        if (!fragment.isEmpty())
            kept.append(std::move(fragment));
    }
    return kept;
}

// The lower-cased text's maximal runs of letters and numeric characters.
QStringList words(const QString &text)
{
    return UserCharacters::runs(text.toLower(), &AISearchText::isLetterOrNumeric);
}

// One set for all the texts: "Attorney-client privilege" contributes attorney, client and
// privilege.
QSet<QString> wordKeys(const QStringList &texts)
{
    QSet<QString> keys;
    for (const QString &text : texts) {
        for (const QString &word : words(text))
            keys.insert(AISearchText::comparisonKey(word));
    }
    return keys;
}

// The term's variant with hyphens for spaces or spaces for hyphens, then its synonyms.
QStringList relatedTerms(const QString &term)
{
    const QString lowered = AISearchText::spaceNormalized(term).toLower();
    if (lowered.isEmpty())
        return {};
    QStringList related;
    // A term with both a hyphen and a space gets only the space variant. Example:
    // "Attorney-Client" gives "attorney client", then privilege, confidential and communication.
    if (lowered.contains(QLatin1Char('-')))
        related.append(QString(lowered).replace(QLatin1Char('-'), QLatin1Char(' ')));
    else if (lowered.contains(QLatin1Char(' ')))
        related.append(QString(lowered).replace(QLatin1Char(' '), QLatin1Char('-')));
    // A term that is no key adds only its variant, if any.
    related += synonymMap().value(AISearchText::comparisonKey(lowered));
    return AISearchText::orderedUnique(related);
}

QList<QStringList> synonymExpansionGroups(const QStringList &terms)
{
    QList<QStringList> groups;
    // Terms past maximumExpandedTerms are not widened and are absent from the rescue query.
    for (const QString &term : terms.first(std::min(terms.size(), maximumExpandedTerms))) {
        const QString normalized = AISearchText::spaceNormalized(term);
        QStringList group = AISearchText::orderedUnique(QStringList {normalized} + relatedTerms(normalized));
        // The term leads its group, so the cut keeps it: attorney-client keeps its space variant,
        // privilege and confidential, and loses communication.
        group = group.first(std::min(group.size(), maximumExpansionGroupSize));
        if (!group.isEmpty())
            groups.append(group);
    }
    return groups;
}

std::optional<QString> expansionQuery(const QList<QStringList> &groups)
{
    QStringList contributions;
    for (const QStringList &group : groups) {
        const QStringList groupFragments = fragments(group);
        // A group with one fragment stands alone; two or more are ORed in parentheses; a group
        // with none is skipped rather than failing the whole query. Example: complaint gives
        // (complaint OR petition OR filing OR pleading).
        if (groupFragments.size() == 1)
            contributions.append(groupFragments.front());
        else if (groupFragments.size() > 1)
            contributions.append(QLatin1Char('(') + groupFragments.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (contributions.isEmpty())
        return std::nullopt;
    return contributions.join(QStringLiteral(" AND "));
}

// The request read now, in the person's calendar; only its terms and content query are
// used, and neither depends on the time.
AISearchIntent currentIntent(const QString &request)
{
    return AISearchIntent(request, wallClockSeconds(), *userCalendar());
}

}

namespace AISearchQueryBuilder {

QStringList fallbackTerms(const QString &text)
{
    const QString normalized = AISearchText::spaceNormalized(text);
    if (normalized.isEmpty())
        return {};
    // Phrases are taken before words, so a phrase's words are not split out again and stop words
    // inside it survive.
    const QuotedPhrasesAndRemainder split = extractQuotedPhrasesAndRemainder(normalized);
    QStringList terms = split.phrases;
    // Example: find "rule 3212" motion by J 7 keeps "rule 3212", motion, by and 7: find is a stop
    // word and J is a lone letter.
    for (const QString &word : UserCharacters::runs(split.remainder, &isWordCharacter)) {
        const QString lowered = word.toLower();
        // Connectives never become terms in any letter case, "not" included, though it is no stop
        // word.
        if (lowered == QLatin1StringView("and") || lowered == QLatin1StringView("or")
            || lowered == QLatin1StringView("not") || isListed(stopWords(), word))
            continue;
        // A single-character word is dropped unless it is numeric: the J of "J Smith" goes, the 7
        // of "exhibit 7" stays.
        const std::vector<QStringView> characters = UserCharacters::split(word);
        if (characters.size() == 1 && !AISearchText::isNumeric(characters.front()))
            continue;
        terms.append(word);
    }
    // Duplicates are removed before the cap, so a repeated word does not take a place.
    terms = AISearchText::orderedUnique(terms);
    return terms.first(std::min(terms.size(), maximumFallbackTerms));
}

std::optional<QString> fallbackBooleanQuery(const QStringList &terms)
{
    const QStringList kept = fragments(terms);
    if (kept.isEmpty())
        return std::nullopt;
    // The cap counts only usable fragments, because empty ones were dropped first.
    return kept.first(std::min(kept.size(), maximumQueryFragments)).join(QStringLiteral(" AND "));
}

QString query(const QList<QStringList> &conceptGroups)
{
    // An answer with no group or with more than four is rejected outright, not trimmed.
    if (conceptGroups.isEmpty() || conceptGroups.size() > maximumConceptGroups)
        throw AISearchPlannerError::invalidResponse();
    QStringList parts;
    for (const QStringList &group : conceptGroups) {
        QStringList alternatives;
        for (const QString &alternative : group.first(std::min(group.size(), consideredAlternatives))) {
            const QString normalized = AISearchText::spaceNormalized(alternative);
            const qsizetype bytes = AISearchText::utf8Length(normalized);
            if (bytes >= 1 && bytes <= maximumAlternativeUtf8Bytes && !isReservedWord(normalized))
                alternatives.append(normalized);
        }
        QStringList clauses;
        // Each distinct alternative becomes its own AND clause of its fallback terms, minus the
        // generic words. Example: groups [["breach of contract"], ["damages"]] give ((breach AND
        // contract)) AND ((damages)).
        for (const QString &alternative : AISearchText::orderedUnique(alternatives)) {
            QStringList terms;
            for (const QString &term : fallbackTerms(alternative)) {
                if (!isListed(genericWords(), term))
                    terms.append(term);
            }
            if (!terms.isEmpty())
                clauses.append(QLatin1Char('(') + fragments(terms).join(QStringLiteral(" AND ")) + QLatin1Char(')'));
        }
        // One group with no usable alternative makes the whole answer unusable, even when the
        // other groups are fine.
        if (clauses.isEmpty())
            throw AISearchPlannerError::invalidResponse();
        parts.append(QLatin1Char('(') + clauses.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    return parts.join(QStringLiteral(" AND "));
}

std::optional<QString> groundedBackup(const QStringList &alternatives, const QStringList &terms,
                                      const QSet<QString> &anchors, const QStringList &context)
{
    // Words are compared by comparisonKey across three sets: the index context lines, the
    // request's terms, and the anchors to leave out.
    const QSet<QString> contextWords = wordKeys(context);
    const QSet<QString> termWords = wordKeys(terms);
    const QSet<QString> anchorKeys = AISearchText::keySet(QStringList(anchors.cbegin(), anchors.cend()));
    QStringList contributions;
    for (const QString &alternative : alternatives) {
        QStringList wordList;
        for (const QString &term : fallbackTerms(alternative))
            wordList += words(term);
        QStringList grounded;
        for (const QString &word : std::as_const(wordList)) {
            const QString key = AISearchText::comparisonKey(word);
            // A word is kept only where the context and the terms both hold it and it is not an
            // anchor.
            if (contextWords.contains(key) && termWords.contains(key) && !anchorKeys.contains(key))
                grounded.append(word);
        }
        grounded = AISearchText::orderedUnique(grounded);
        // An alternative counts only with at least two kept words and at least one word dropped.
        // Example: "signed settlement agreement", with signed missing from the terms, gives
        // "settlement agreement".
        if (grounded.size() >= 2 && grounded.size() < wordList.size())
            contributions.append(grounded.join(QLatin1Char(' ')));
    }
    // All contributions form a single concept group, of which query reads the first five; with
    // none, query throws and the result is nullopt.
    try {
        return query(QList<QStringList> {contributions});
    } catch (const AISearchPlannerError &) {
        return std::nullopt;
    }
}

QStringList candidateQueries(const AISearchPlan &plan, const QString &originalQuery)
{
    QStringList candidates;
    // The rule-based reading of the original request goes first, then the planner's primary and
    // fallback queries; a fresh intent is built on each call.
    for (const QString &candidate :
         QStringList {currentIntent(originalQuery).contentQuery, plan.primaryQuery} + plan.fallbackQueries) {
        QString normalized = AISearchText::spaceNormalized(candidate);
        if (!normalized.isEmpty())
            candidates.append(std::move(normalized));
    }
    // Blank candidates are dropped and repeats removed, so a planner that echoes the rule-based
    // query does not have it run twice.
    return AISearchText::orderedUnique(candidates);
}

QStringList rescueQueries(const AISearchPlan &plan, const QString &originalQuery)
{
    // The plan's highlight terms are widened when it has any; otherwise the rule-based terms of
    // the original request are.
    const QStringList terms = plan.highlightTerms.isEmpty() ? currentIntent(originalQuery).terms : plan.highlightTerms;
    const std::optional<QString> rescue = expansionQuery(synonymExpansionGroups(terms));
    if (!rescue)
        return {};
    QString normalized = AISearchText::spaceNormalized(*rescue);
    if (normalized.isEmpty())
        return {};
    // At most one rescue query, and none when no group yields a fragment.
    return {normalized};
}

}
