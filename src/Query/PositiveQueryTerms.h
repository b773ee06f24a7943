#pragma once

#include "Query/QueryNode.h"

#include <QList>
#include <QString>
#include <QStringList>

// A positive word's text for highlighting, ranking and name filters: without its trailing
// stars, and empty for an empty or very common word.
QString positiveQueryWord(const QString &word);

// The words and phrases of a tree that are not negated, in query order, duplicates kept,
// each word as positiveQueryWord gives it and left out when that is empty. A word under an
// even number of NOTs counts again, so `NOT NOT a` gives a.
QStringList positiveQueryTerms(const QueryNode &node);

// A positive term with the form it was typed in: a word without a star, a word with one
// (a prefix), or a quoted phrase.
struct PositiveQueryTerm {
    enum class Kind { bareWord, prefix, phrase };
    QString text;
    Kind kind;
};

// The terms positiveQueryTerms gives, in the same order, each with its kind.
QList<PositiveQueryTerm> positiveQueryTermsWithKinds(const QueryNode &node);
