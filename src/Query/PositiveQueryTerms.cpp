/*
 * Collects the words and phrases of a query tree that are not negated, by a recursive walk that
 * carries a negation flag and flips it at each `Not`, so a term under two NOTs counts again. Words
 * go through positiveQueryWord first and are dropped when it returns empty. The plain list is
 * built from the list with kinds, so both keep the same order.
 */
#include "Query/PositiveQueryTerms.h"

#include "Query/SearchQueryCompiler.h"

namespace {

void gatherPositiveTerms(const QueryNode &node, bool negated, QList<PositiveQueryTerm> &terms)
{
    if (const auto *word = node.as<QueryNode::Term>()) {
        if (negated)
            return;
        const QString text = positiveQueryWord(word->text);
        // The kind comes from whether stars were stripped: "court*" becomes "court" (6 units to
        // 5), so it is a prefix, while "court" keeps its size and is a bare word.
        if (!text.isEmpty())
            terms.append({text, text.size() == word->text.size() ? PositiveQueryTerm::Kind::bareWord
                                                                   : PositiveQueryTerm::Kind::prefix});
    } else if (const auto *quoted = node.as<QueryNode::Phrase>()) {
        if (!negated)
            terms.append({quoted->text, PositiveQueryTerm::Kind::phrase});
    } else if (const auto *proximity = node.as<QueryNode::Near>()) {
        // Both operands of a `Near` keep the flag they arrived with; proximity does not negate
        // either side.
        gatherPositiveTerms(*proximity->left, negated, terms);
        gatherPositiveTerms(*proximity->right, negated, terms);
    } else if (const auto *negation = node.as<QueryNode::Not>()) {
        gatherPositiveTerms(*negation->child, !negated, terms);
    } else if (const auto *children = node.children()) {
        for (const QueryNode &child : *children)
            gatherPositiveTerms(child, negated, terms);
    }
}

}

QString positiveQueryWord(const QString &word)
{
    const QString stripped = SearchQueryCompiler::strippingTrailingStars(word);
    // An empty result tells gatherPositiveTerms to leave the word out.
    if (stripped.isEmpty() || SearchQueryCompiler::isNoiseWord(stripped))
        return QString();
    return stripped;
}

QStringList positiveQueryTerms(const QueryNode &node)
{
    QStringList terms;
    for (PositiveQueryTerm &term : positiveQueryTermsWithKinds(node))
        terms.append(std::move(term.text));
    return terms;
}

QList<PositiveQueryTerm> positiveQueryTermsWithKinds(const QueryNode &node)
{
    QList<PositiveQueryTerm> terms;
    gatherPositiveTerms(node, false, terms);
    return terms;
}
