#pragma once

#include "Query/QueryNode.h"

#include <QStringList>

#include <optional>

// Words and phrases of a query in which the full-text index finds no term at all: an
// emoji, a punctuation mark or a symbol alone, a star alone. The index holds nothing of
// such text, so it can never be found: kept in a query it empties every AND it stands in
// and takes nothing away under NOT. A search leaves it out instead, as it leaves out
// very common words. Pure; any thread.
namespace UnsearchableTerms {

// The words (as typed, stars included) and phrases of the tree that are unsearchable,
// in query order, repeats kept.
QStringList in(const QueryNode &root);

// The tree without them: a group keeps its other children (one left stands alone), a
// proximity its other operand, and a NOT goes with its child. None when nothing is left.
std::optional<QueryNode> removed(const QueryNode &root);

}
