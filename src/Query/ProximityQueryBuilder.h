#pragma once

#include <QString>

// Writes the query text of a proximity search from two free-text fields and a distance,
// for people who do not know the NEAR syntax. A single plain word stays a word (searched
// as a prefix); several words, punctuation, an operator word or text the person quoted
// becomes a quoted phrase.
namespace ProximityQueryBuilder {

// "<left> NEAR/<distance clamped to 0...1000> <right>". Never fails.
QString query(const QString &left, const QString &right, qint64 distance);

// True when the text holds at least one letter or number; the search button of the
// proximity form stays disabled until both fields do.
bool hasWords(const QString &text);

}
