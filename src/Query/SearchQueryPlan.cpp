/*
 * Builds a SearchQueryPlan from query text. The text is parsed, its unsearchable terms are dropped
 * unless nothing else would remain, and the resulting tree is compiled into a set query. The same
 * tree then yields the highlight terms and an FTS5 ranking expression. rankingFragments walks the
 * tree and tracks negation parity, so a leaf under an odd number of Not nodes adds nothing, and
 * the fragments it collects are joined with OR. bareWords reads the stored root again, so it sees
 * exactly the tree the plan was built from.
 */
#include "Query/SearchQueryPlan.h"

#include "Query/PositiveQueryTerms.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParser.h"
#include "Query/UnsearchableTerms.h"

namespace {

// FTS5 fragments of the positive part of the query. Phrases are ranked as typed; NEAR
// keeps its noise words, because the proximity is only meaningful with both operands.
void rankingFragments(const QueryNode &node, bool negated, QStringList &fragments)
{
    // Each Not flips the parity, so the operand of "NOT NOT x" counts as positive again.
    if (const auto *negation = node.as<QueryNode::Not>()) {
        rankingFragments(*negation->child, !negated, fragments);
        return;
    }
    // A node with children passes the current parity to each child in order; only leaves below add
    // fragments.
    if (const auto *children = node.children()) {
        for (const QueryNode &child : *children)
            rankingFragments(child, negated, fragments);
        return;
    }
    // A negated leaf adds nothing to ranking, whatever its kind.
    if (negated)
        return;
    if (const auto *word = node.as<QueryNode::Term>()) {
        const QString text = positiveQueryWord(word->text);
        // A word that positiveQueryWord reduces to empty text adds no fragment.
        if (text.isEmpty())
            return;
        const QString fragment = SearchQueryCompiler::fts5Quoted(text);
        // A word typed for prefix matching ranks by its quoted text followed by " *", wrapped by
        // prefixExpression; any other word ranks by the quoted text alone.
        fragments.append(SearchQueryCompiler::usesPrefixMatching(word->text)
                             ? SearchQueryCompiler::prefixExpression(fragment + QLatin1String(" *"), text)
                             : fragment);
    } else if (const auto *quoted = node.as<QueryNode::Phrase>()) {
        fragments.append(SearchQueryCompiler::fts5Quoted(quoted->text));
    } else if (const auto *proximity = node.as<QueryNode::Near>()) {
        fragments.append(
            SearchQueryCompiler::nearExpression(*proximity->left, *proximity->right, proximity->distance));
    }
}

}

SearchQueryPlan SearchQueryPlan::make(const QString &query)
{
    const QueryNode parsed = SearchQueryParser().parse(query);
    // A query of nothing but unsearchable words keeps them, and finds nothing.
    QueryNode root = UnsearchableTerms::removed(parsed).value_or(parsed);
    SQLSetQuery setQuery = SearchQueryCompiler(false).compile(root);
    QStringList highlightTerms = positiveQueryTerms(root);
    QStringList fragments;
    rankingFragments(root, false, fragments);
    std::optional<QString> rankingExpression;
    // With no positive fragments (for example, the query "NOT draft") the expression stays absent
    // rather than an empty string.
    if (!fragments.isEmpty())
        rankingExpression = fragments.join(QLatin1String(" OR "));
    return {std::move(root), std::move(setQuery), std::move(highlightTerms), std::move(rankingExpression)};
}

QStringList SearchQueryPlan::bareWords() const
{
    QStringList words;
    // Only terms of kind bareWord are kept, in the order positiveQueryTermsWithKinds gives them.
    for (const PositiveQueryTerm &term : positiveQueryTermsWithKinds(root)) {
        if (term.kind == PositiveQueryTerm::Kind::bareWord)
            words.append(term.text);
    }
    return words;
}
