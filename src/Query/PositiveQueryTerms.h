#pragma once

#include "Query/QueryNode.h"

#include <QString>
#include <QStringList>

// A positive word's text for highlighting, ranking and name filters: without its trailing
// stars, and empty for an empty or very common word.
QString positiveQueryWord(const QString &word);

// The words and phrases of a tree that are not negated, in query order, duplicates kept,
// each word as positiveQueryWord gives it and left out when that is empty. A word under an
// even number of NOTs counts again, so `NOT NOT a` gives a.
QStringList positiveQueryTerms(const QueryNode &node);
