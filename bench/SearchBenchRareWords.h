#pragma once

#include <QString>

// Whether a rare word typed alone finds its file near the top: for each of `files` indexed
// files drawn with the seed, a word of 6 to 20 letters from its stored text that at most 3
// files hold (as written, case and diacritics folded; other forms of its stem do not count)
// is searched as a person searches it, in relevance order, on its own read-only connection.
// Prints the share of files among the first 20 results and every miss: the word, how many
// files hold it, how many the search finds, the file's rank and the files ranked above it.
// A file without such a word is passed over for the next one drawn. With `picksPath`,
// writes every pick there as a tab-separated line: rank (0 when not among the first 200),
// word, files holding it, search total, path.
namespace SearchBenchRareWords {

int check(const QString &databasePath, int files, quint64 seed, const QString &picksPath);

}
