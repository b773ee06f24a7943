#pragma once

#include <QStringList>

// The developer commands of marovi-search-bench. Each takes the arguments after its own
// name and returns the process's exit status.
namespace SearchBenchCommands {

// generate --docs N --data DIR: writes an archive of N documents into a new store in DIR
// through the store's persistence batches and reports the rate.
int generate(const QStringList &arguments);

// query [--model [--ai]] --data DIR QUERY...: runs each query on DIR's store, opened
// read-only as the search connection opens it, and prints one JSON line per query; with
// --model, through the application's search model, and with --ai as requests in AI mode.
int query(const QStringList &arguments);

// write-figures --data DIR [--designed]: on a store that may be written (a copy), what a
// write batch of 20 documents costs the first visit after it, against first visits without
// one, and what the batches themselves take with and without the log of changed rows that
// held searches follow; --designed visits with the designed statements.
int writeFigures(const QStringList &arguments);

// rare-words --data DIR [--files N] [--seed N] [--picks FILE]: whether a rare word of a
// file, typed alone, finds the file among the first 20 results, over N files (300 unless
// given) of DIR's index (see SearchBenchRareWords::check).
int rareWords(const QStringList &arguments);

// open --data DIR: opens DIR's index for writing, as the application does at launch, which
// brings what it lacks of the schema up to date (a copy: it writes), and prints how long
// that took and the size of the database file.
int open(const QStringList &arguments);

// messages --docs N --data DIR [--rounds N]: a mailbox of N message files
// (SearchBenchMessages), written into a new store in DIR when DIR holds none, and its from:
// and to: queries typed through the search model: the process's first search, then N
// rounds (5 unless given) of them all (SearchBenchModelQuery::measureTyped).
int messages(const QStringList &arguments);

// model-figures --data DIR [--rounds N]: the search model's own cost over DIR's store (see
// SearchBenchModelQuery::measure).
int modelFigures(const QStringList &arguments);

}
