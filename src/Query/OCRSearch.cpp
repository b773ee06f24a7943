#include "Query/OCRSearch.h"

#include "Query/SearchQueryPlan.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

struct Confusion {
    QStringView from;
    QStringView to;
};

// Applied in this order, which decides which variants survive the cap.
constexpr std::array<Confusion, 13> confusions = {{
    {u"o", u"0"},
    {u"i", u"1"},
    {u"l", u"1"},
    {u"i", u"l"},
    {u"l", u"i"},
    {u"e", u"c"},
    {u"c", u"e"},
    {u"m", u"rn"},
    {u"rn", u"m"},
    {u"w", u"vv"},
    {u"vv", u"w"},
    {u"d", u"cl"},
    {u"cl", u"d"},
}};

constexpr qsizetype fewestWords = 2;
constexpr qsizetype mostWords = 6;
constexpr qsizetype longestWord = 24;
constexpr qsizetype shortestVariedWord = 5;
constexpr qsizetype mostVariants = 32;
constexpr qsizetype shortestAnchor = 4;

// The lower-cased words of a plain AND of bare terms; false for any other shape.
bool collectWords(const QueryNode &node, QStringList &words)
{
    if (const auto *term = node.as<QueryNode::Term>()) {
        words.append(term->text.toLower());
        return true;
    }
    if (const auto *conjunction = node.as<QueryNode::And>()) {
        for (const QueryNode &child : conjunction->children) {
            if (!collectWords(child, words))
                return false;
        }
        return true;
    }
    return false;
}

// Misreadings are known only for the letters a to z; a word with anything else (digits,
// accents, punctuation, a prefix star) disqualifies the whole query.
bool isPlainWord(const QString &word)
{
    if (word.isEmpty() || word.size() > longestWord)
        return false;
    return std::all_of(word.cbegin(), word.cend(), [](QChar unit) { return unit >= u'a' && unit <= u'z'; });
}

// The word first, then each single misreading in table order, without repeats.
QStringList variants(const QString &word)
{
    QStringList forms{word};
    if (word.size() < shortestVariedWord)
        return forms;
    QSet<QString> seen{word};
    for (const Confusion &confusion : confusions) {
        for (qsizetype at = word.indexOf(confusion.from); at >= 0;
             at = word.indexOf(confusion.from, at + confusion.from.size())) {
            QString form = word;
            form.replace(at, confusion.from.size(), confusion.to.data(), confusion.to.size());
            if (seen.contains(form))
                continue;
            seen.insert(form);
            forms.append(std::move(form));
            if (forms.size() - 1 == mostVariants)
                return forms;
        }
    }
    return forms;
}

QString quotedJoined(const QStringList &words, QStringView separator)
{
    return u'"' + words.join(u'"' + separator.toString() + u'"') + u'"';
}

}

namespace OCRSearch {

std::optional<QString> expression(const SearchQueryPlan &plan)
{
    QStringList words;
    if (!collectWords(plan.root, words) || words.size() < fewestWords || words.size() > mostWords)
        return std::nullopt;
    if (!std::all_of(words.cbegin(), words.cend(), isPlainWord))
        return std::nullopt;

    QStringList groups;
    bool anyVariant = false;
    for (const QString &word : std::as_const(words)) {
        const QStringList forms = variants(word);
        anyVariant = anyVariant || forms.size() > 1;
        groups.append(u'(' + quotedJoined(forms, u" OR ") + u')');
    }
    if (!anyVariant)
        return std::nullopt;

    // A word with misreadings has at least 5 letters, so there is always an anchor.
    QStringList anchors;
    for (const QString &word : std::as_const(words)) {
        if (word.size() >= shortestAnchor)
            anchors.append(word);
    }

    return QStringLiteral("content : (") + groups.join(QStringLiteral(" AND ")) + QStringLiteral(") AND content : (")
        + quotedJoined(anchors, u" OR ") + u')';
}

}
