#pragma once

#include <QString>

#include <memory>
#include <variant>
#include <vector>

// The parsed form of a Boolean search. A tree of six kinds of node; the parser only
// builds `Near` with `Term` or `Phrase` operands and `And`/`Or` with two or more
// children, but every consumer copes with any shape. Nodes are immutable values:
// copies share their subtrees, so a tree may be handed to any thread.
class QueryNode {
public:
    // One bare word as typed, trailing "*" characters included.
    struct Term {
        QString text;
        bool operator==(const Term &) const = default;
    };
    // The characters between a pair of quotation marks, as typed.
    struct Phrase {
        QString text;
        bool operator==(const Phrase &) const = default;
    };
    // Two operands within `distance` words of each other.
    struct Near {
        std::shared_ptr<const QueryNode> left;
        std::shared_ptr<const QueryNode> right;
        qint64 distance = 10;
        bool operator==(const Near &other) const;
    };
    // Everything except what the child matches.
    struct Not {
        std::shared_ptr<const QueryNode> child;
        bool operator==(const Not &other) const;
    };
    // All children match.
    struct And {
        std::vector<QueryNode> children;
        bool operator==(const And &other) const;
    };
    // Any child matches.
    struct Or {
        std::vector<QueryNode> children;
        bool operator==(const Or &other) const;
    };

    using Value = std::variant<Term, Phrase, Near, Not, And, Or>;

    static QueryNode term(QString text);
    static QueryNode phrase(QString text);
    static QueryNode near(QueryNode left, QueryNode right, qint64 distance);
    static QueryNode notOf(QueryNode child);
    static QueryNode andOf(std::vector<QueryNode> children);
    static QueryNode orOf(std::vector<QueryNode> children);

    const Value &value() const { return m_value; }
    template <typename Case>
    const Case *as() const { return std::get_if<Case>(&m_value); }

    // The children of an `And` or an `Or`; null for every other kind of node, so a walk
    // of the tree treats both groups alike.
    const std::vector<QueryNode> *children() const;

    // True when a `Near` node occurs anywhere in the tree. Ranking steps that do not
    // apply to proximity searches consult it.
    bool containsProximity() const;

    // A compact rendering such as `and(term a, not(phrase "b c"))`, for logs and tests.
    QString description() const;

    bool operator==(const QueryNode &other) const { return m_value == other.m_value; }

private:
    explicit QueryNode(Value value);

    Value m_value;
};
