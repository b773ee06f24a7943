#pragma once

#include "Store/VocabularyCorrection.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <vector>

// The pure half of spelling correction: which vocabulary terms are close enough to a
// typed word, and in which order they are offered. The store reads the terms; nothing
// here touches a database.
namespace SpellingCandidates {

// A vocabulary term with the number of documents that contain it.
struct PrefilterRow {
    QString term;
    qint64 occurrences = 0;

    friend bool operator==(const PrefilterRow &, const PrefilterRow &) = default;
};

struct Candidate {
    QString term;
    qint64 occurrences = 0;
    // 0 for the stem itself; otherwise 1 or 2, the smaller of the forgiving distance from
    // the typed word and the plain distance from the stem.
    int distance = 0;
    // The plain distance between the stem and the term.
    int literalDistance = 0;

    friend bool operator==(const Candidate &, const Candidate &) = default;
};

// The most a prefilter keeps, and the most one prefilter statement reads.
constexpr qsizetype prefilterLimit = 200;
// Terms further than this from the typed word are never offered.
constexpr int maximumDistance = 2;
// How many trailing characters of the typed word may go unmatched ("agreements" finds
// "agreement").
constexpr int trailingSlack = 2;

// Text in code-point order, the order in which SQLite compares text (QString's own
// operator< compares UTF-16 code units, which differs above U+FFFF).
bool codePointLess(const QString &a, const QString &b);

// The rows of several per-length reads, most frequent first, then in code-point order,
// at most prefilterLimit of them.
std::vector<PrefilterRow> mostFrequent(std::vector<PrefilterRow> rows);

// The rows within maximumDistance of the word, in the rows' order. `typedWord` is the
// lower-cased word as typed, `stem` what the index's tokenizer made of it.
std::vector<Candidate> candidates(const QString &typedWord, const QString &stem,
                                  const std::vector<PrefilterRow> &rows);

// Every candidate but the stem itself, nearest first; among equals the literally nearer,
// then the more frequent, then in code-point order.
QList<VocabularySuggestion> rankedSuggestions(std::vector<Candidate> candidates);

// How many suggestions, besides the first, have their written forms read.
constexpr qsizetype writtenFormReadings = 4;

// The suggestions whose written forms are worth reading, in rank order: the first, and
// those whose terms are nearest the typed word itself. The ranking measures the typed
// word's stem against the terms, and a misspelling can stem quite unlike the word it
// misspells ("elernent" loses an ending that "element" keeps, and so ranks "even"
// first); a term that is nearly the typed word as it stands is then the better guess.
QList<VocabularySuggestion> writtenFormCandidates(const QString &typedWord, const QList<VocabularySuggestion> &ranked);

}
