#pragma once

#include "SearchBenchQueries.h"
#include "SearchBenchmarks.h"

#include <QStringList>

#include <random>
#include <vector>

class SearchBenchIndexWords;

// The kinds of query of the search benchmark with words drawn from a real index instead
// of the generated archive's vocabulary. Over D documents with a stored text:
//   word-common  one of the 51st to 250th of the words of 4 letters or more that most
//                documents hold
//   word-rare    a word of 6 letters or more held by 2 to max(5, D / 1000) documents
//   and          two words of one document, each common or held by D / 200 to D / 10
//                documents (at least 3): the middle band
//   or           two words of the middle band, "a OR b"
//   not          a common word and a word of the middle band, "a NOT b"
//   phrase       two or three words that follow each other in a document's text, quoted
//   prefix       the first 4 or 5 letters of a common or middle word of 6 letters or more
//   near         two common or middle words at most 5 words apart in a document, "a NEAR/5 b"
//   in           a folder of a document's path below its indexed folder that holds at
//                most a quarter of the documents, with a common or middle word of that
//                document, "in:folder word"
// Words are typed folded (lower case, no diacritics) and never only noise words.
namespace SearchBenchRealQueries {

// Up to `perKind` different queries of every kind, kinds in the order above; the same
// words, roots and seed give the same queries. `roots` are the index's folders.
std::vector<SearchBenchQueries::BenchQuery> draw(const SearchBenchIndexWords &words, const QStringList &roots,
                                                 std::mt19937_64 &random, int perKind);

// The queries drawn from the store at `databasePath`, opened read-only for the draw alone,
// grouped by kind and made ready for the store; prints them, kind by kind, to standard output.
std::vector<SearchBenchmarks::QueryKind> drawKinds(const QString &databasePath, quint64 seed, int perKind);

// A uniformly drawn index below `count`, the same on every platform for the same state.
std::size_t below(std::mt19937_64 &random, std::size_t count);

}
