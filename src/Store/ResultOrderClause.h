#pragma once

#include <QString>

struct ResultSortOrder;

// The ORDER BY text of a result order, over the documents table as "d". The tie-breaks
// hold whatever the direction: newer first among equal names, name ascending among equal
// sizes and types; equal dates keep SQLite's order.
namespace ResultOrderClause {

// Relevance has no column of its own here: the caller's ranking text is returned as given.
QString orderClause(const ResultSortOrder &order, const QString &relevance);

}
