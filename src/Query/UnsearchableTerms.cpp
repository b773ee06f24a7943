/*
 * Walks a QueryNode tree to find, and to prune, the words and phrases for which
 * IndexTokenizer::makesTerms is false. in collects their texts recursively, in tree order. removed
 * rebuilds the tree without them, and keptGroup prunes each AND or OR child through removed
 * itself.
 */
#include "Query/UnsearchableTerms.h"

#include "Query/IndexTokenizer.h"
#include "Query/SearchQueryCompiler.h"

namespace {

// The text of a word or phrase that the index makes no term of.
std::optional<QString> unsearchableText(const QueryNode &node)
{
    if (const auto *word = node.as<QueryNode::Term>()) {
        // Trailing stars are stripped before the test, so "data*" is judged by "data", while the
        // returned text keeps its stars.
        if (!IndexTokenizer::makesTerms(SearchQueryCompiler::strippingTrailingStars(word->text)))
            return word->text;
    } else if (const auto *quoted = node.as<QueryNode::Phrase>()) {
        if (!IndexTokenizer::makesTerms(SearchQueryCompiler::normalizedPhrase(quoted->text)))
            return quoted->text;
    }
    return std::nullopt;
}

void collect(const QueryNode &node, QStringList &texts)
{
    // Node kinds not tested below add nothing and are not descended into.
    if (const std::optional<QString> text = unsearchableText(node)) {
        texts.append(*text);
    } else if (const auto *proximity = node.as<QueryNode::Near>()) {
        collect(*proximity->left, texts);
        collect(*proximity->right, texts);
    } else if (const auto *negation = node.as<QueryNode::Not>()) {
        collect(*negation->child, texts);
    } else if (const auto *all = node.as<QueryNode::And>()) {
        for (const QueryNode &child : all->children)
            collect(child, texts);
    } else if (const auto *any = node.as<QueryNode::Or>()) {
        for (const QueryNode &child : any->children)
            collect(child, texts);
    }
}

std::optional<QueryNode> keptGroup(const std::vector<QueryNode> &children, bool all)
{
    std::vector<QueryNode> kept;
    for (const QueryNode &child : children) {
        if (std::optional<QueryNode> rest = UnsearchableTerms::removed(child))
            kept.push_back(std::move(*rest));
    }
    // With x unsearchable, AND(a, x, b) keeps AND(a, b), AND(a, x) becomes a alone, and AND(x)
    // leaves nothing, so the group goes.
    if (kept.empty())
        return std::nullopt;
    if (kept.size() == 1)
        return std::move(kept.front());
    return all ? QueryNode::andOf(std::move(kept)) : QueryNode::orOf(std::move(kept));
}

}

namespace UnsearchableTerms {

QStringList in(const QueryNode &root)
{
    QStringList texts;
    collect(root, texts);
    return texts;
}

std::optional<QueryNode> removed(const QueryNode &root)
{
    if (unsearchableText(root))
        return std::nullopt;
    if (const auto *proximity = root.as<QueryNode::Near>()) {
        // Each operand is tested only as a whole: an operand that is not itself unsearchable is
        // kept unchanged, and when one operand is dropped the other stands alone without the
        // proximity.
        const bool left = !unsearchableText(*proximity->left);
        const bool right = !unsearchableText(*proximity->right);
        if (left && right)
            return root;
        if (left)
            return *proximity->left;
        if (right)
            return *proximity->right;
        return std::nullopt;
    }
    if (const auto *negation = root.as<QueryNode::Not>()) {
        // The child is pruned recursively, so NOT(AND(a, x)) becomes NOT(a).
        std::optional<QueryNode> child = removed(*negation->child);
        if (!child)
            return std::nullopt;
        return QueryNode::notOf(std::move(*child));
    }
    if (const auto *all = root.as<QueryNode::And>())
        return keptGroup(all->children, true);
    if (const auto *any = root.as<QueryNode::Or>())
        return keptGroup(any->children, false);
    // Any other node, a searchable word or phrase included, is kept as it is.
    return root;
}

}
