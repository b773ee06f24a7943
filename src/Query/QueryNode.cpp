/*
 * Builds query nodes through static factories that wrap each case in the variant. `Near` and `Not`
 * hold their operands through shared pointers to const nodes, so copying a node shares those
 * subtrees instead of rebuilding them. Equality for these cases compares the nodes pointed to, not
 * the pointers, so two trees built apart but of the same shape compare equal. containsProximity
 * and description walk the tree recursively and use children() to treat `And` and `Or` alike.
 */
#include "Query/QueryNode.h"

#include <QStringList>

bool QueryNode::Near::operator==(const Near &other) const
{
    // Recurses through the operands, so equality costs a walk of both subtrees.
    return distance == other.distance && *left == *other.left && *right == *other.right;
}

bool QueryNode::Not::operator==(const Not &other) const
{
    return *child == *other.child;
}

bool QueryNode::And::operator==(const And &other) const
{
    return children == other.children;
}

bool QueryNode::Or::operator==(const Or &other) const
{
    return children == other.children;
}

QueryNode::QueryNode(Value value)
    : m_value(std::move(value))
{
}

QueryNode QueryNode::term(QString text)
{
    return QueryNode(Term{std::move(text)});
}

QueryNode QueryNode::phrase(QString text)
{
    return QueryNode(Phrase{std::move(text)});
}

QueryNode QueryNode::near(QueryNode left, QueryNode right, qint64 distance)
{
    // Each operand is moved into its own newly allocated const node, so nothing can change it
    // afterwards through the tree.
    return QueryNode(Near{std::make_shared<const QueryNode>(std::move(left)),
                          std::make_shared<const QueryNode>(std::move(right)), distance});
}

QueryNode QueryNode::notOf(QueryNode child)
{
    return QueryNode(Not{std::make_shared<const QueryNode>(std::move(child))});
}

QueryNode QueryNode::andOf(std::vector<QueryNode> children)
{
    return QueryNode(And{std::move(children)});
}

QueryNode QueryNode::orOf(std::vector<QueryNode> children)
{
    return QueryNode(Or{std::move(children)});
}

const std::vector<QueryNode> *QueryNode::children() const
{
    if (const auto *all = as<And>())
        return &all->children;
    if (const auto *any = as<Or>())
        return &any->children;
    return nullptr;
}

bool QueryNode::containsProximity() const
{
    // A `Near` at this node answers at once; its operands are not looked into.
    if (std::holds_alternative<Near>(m_value))
        return true;
    if (const auto *negation = as<Not>())
        return negation->child->containsProximity();
    const std::vector<QueryNode> *group = children();
    // `Term` and `Phrase` have no children and no `Near` below them.
    if (!group)
        return false;
    for (const QueryNode &child : *group) {
        if (child.containsProximity())
            return true;
    }
    return false;
}

namespace {

QString joinedDescriptions(const char *name, const std::vector<QueryNode> &children)
{
    QStringList parts;
    parts.reserve(qsizetype(children.size()));
    for (const QueryNode &child : children)
        parts.append(child.description());
    return QLatin1String(name) + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

}

// Renders recursively: near(term("a"), phrase("b c"), 5) gives `near(term a, phrase "b c", 5)`,
// with the distance written last.
QString QueryNode::description() const
{
    if (const auto *word = as<Term>())
        return QStringLiteral("term ") + word->text;
    if (const auto *quoted = as<Phrase>())
        return QStringLiteral("phrase \"") + quoted->text + QLatin1Char('"');
    if (const auto *proximity = as<Near>()) {
        return QStringLiteral("near(") + proximity->left->description() + QStringLiteral(", ")
            + proximity->right->description() + QStringLiteral(", ")
            + QString::number(proximity->distance) + QLatin1Char(')');
    }
    if (const auto *negation = as<Not>())
        return QStringLiteral("not(") + negation->child->description() + QLatin1Char(')');
    if (const auto *all = as<And>())
        return joinedDescriptions("and", all->children);
    // Only `Or` is left here, since each of the other five alternatives returned above, so
    // std::get does not throw.
    return joinedDescriptions("or", std::get<Or>(m_value).children);
}
