#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Fts5Context;
struct Fts5ExtensionApi;
struct fts5_api;
struct sqlite3_value;

// Whether a matching row holds words as they were typed. The index keeps only stems, so
// "downloader" matches every row with "download", "downloads" or "downloading"; a row
// holds the typed word itself when a column where its phrase has an instance (the text,
// the file name) holds a token whose text folds (case and diacritics) to the word's
// fold. Only the texts of the rows asked about are read, the shorter columns first and
// only until every word is found; or none, where an index of the written tokens tells
// which columns hold a word.
namespace SearchWrittenWords {

// The tokenizer "veltora_written" (SQL: tokenize='veltora_written unicode61 <options>',
// or another parent tokenizer), for a table that holds each token of a text as written,
// case and diacritics folded: the tokens of its parent, so the words of the tokenizer
// that looks for the words as written, each indexed as the fold of its text. A query's
// text is one term as it stands, so a lookup compares the indexed folds with the fold
// that writtenTerm gives. Throws SQLiteError when it cannot be registered.
void registerTokenizerOn(fts5_api *api);

// The term under which a table of that tokenizer holds the tokens that are the word as
// written, or none for a word such a table cannot answer for (one that folds to nothing,
// or so long that the full-text index would shorten it), whose rows must be read.
std::optional<QByteArray> writtenTerm(const QString &word);

// The words asked of each phrase of the MATCH expression, in phrase order, and what a
// statement keeps between its rows.
class Query {
public:
    // From SQL arguments, one per phrase: a text gives the word its phrase must be
    // written as; an empty text, a NULL or no argument asks nothing of the phrase.
    // An integer instead of a text gives the columns (bit 0 the first) known to hold the
    // phrase's word as written, from an index of the written tokens: a phrase so answered
    // counts where one of those columns holds an instance of it, and no text is read for it.
    void read(int argumentCount, sqlite3_value **arguments);
    bool asksAnything() const;

    // Answers SQLITE_OK with `holds` set, or the code that failed the reading (9,
    // SQLITE_INTERRUPT, when the current task is cancelled). A phrase of more than one
    // token asks nothing: what its tokens must be is the phrase's own matter.
    int holdsEach(const Fts5ExtensionApi *api, Fts5Context *fts, bool &holds);

    struct Word {
        // The fold, and its UTF-8 when it is plain ASCII, for which a token is compared
        // byte by byte.
        QString folded;
        std::optional<std::string> ascii;
    };

private:
    std::vector<std::string> m_arguments;
    // Per phrase; none where nothing is asked of the text.
    std::vector<std::optional<Word>> m_words;
    // Per phrase, the columns known to hold its word as written, this row's.
    std::vector<std::optional<std::int64_t>> m_knownColumns;
    std::optional<bool> m_asciiVerdict;
};

}
