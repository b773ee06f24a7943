#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

class QString;

// Edit distance between words as optimal string alignment: Levenshtein distance with
// adjacent transpositions, where no substring is edited twice (so "ca" -> "abc" is 3,
// not the 2 of unrestricted Damerau distance). Words are compared user-perceived
// character by character; canonically equivalent spellings are equal.
namespace SpellingDistance {

// One code per character. Codes of two lists from one `characters` call are equal
// exactly when the characters are; codes from different calls are not comparable.
using Characters = std::vector<char32_t>;

// (a.size() + 1) x (b.size() + 1) cells, row-major: cell (i, j) is the distance between
// the first i characters of a and the first j characters of b.
struct DistanceTable {
    qsizetype rows = 0;
    qsizetype columns = 0;
    std::vector<int> cells;

    int at(qsizetype row, qsizetype column) const { return cells[size_t(row * columns + column)]; }
};

std::pair<Characters, Characters> characters(const QString &a, const QString &b);

DistanceTable distanceTable(const Characters &a, const Characters &b);

int distance(const QString &from, const QString &to);

// The distance from a typed word to a candidate that forgives up to `maxSlack` unmatched
// trailing characters of the typed word, when it is the longer one: "agreements" is 0
// from "agreement" with a slack of 2. A typed word no longer than the candidate gets the
// plain distance.
int suggestionDistance(const QString &from, const QString &to, int maxSlack);

}
