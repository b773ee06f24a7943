#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A vocabulary term offered in place of a query word, with the number of documents that
// contain it.
struct VocabularySuggestion {
    QString term;
    qint64 occurrences = 0;

    friend bool operator==(const VocabularySuggestion &, const VocabularySuggestion &) = default;
};

// The answer to "did you mean": the best suggestion for a word the index does not know,
// and how many documents contain the word itself. A known word (baseline above 0) never
// gets a suggestion.
struct VocabularyCorrection {
    std::optional<VocabularySuggestion> suggestion;
    qint64 baseline = 0;

    friend bool operator==(const VocabularyCorrection &, const VocabularyCorrection &) = default;
};
