#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

struct Fts5Context;
struct Fts5ExtensionApi;
struct sqlite3_value;

// Whether a matching row holds words as they were typed. The index keeps only stems, so
// "downloader" matches every row with "download", "downloads" or "downloading"; a row
// holds the typed word itself when a column where its phrase has an instance (the text,
// the file name) holds a token whose text folds (case and diacritics) to the word's
// fold. Only the texts of the rows asked about are read, the shorter columns first and
// only until every word is found.
namespace SearchWrittenWords {

// The words asked of each phrase of the MATCH expression, in phrase order, and what a
// statement keeps between its rows.
class Query {
public:
    // From SQL arguments, one per phrase: a text gives the word its phrase must be
    // written as; an empty text, a NULL or no argument asks nothing of the phrase.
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
    // Per phrase; none where nothing is asked.
    std::vector<std::optional<Word>> m_words;
    std::optional<bool> m_asciiVerdict;
};

}
