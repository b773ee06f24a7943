#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct SearchQueryPlan;

// Correction of a three-letter query word (client initials, abbreviations) from the
// words of matching file names: such words are too short for the vocabulary search.
namespace ShortNameSuggestion {

struct Context {
    QString term;
    QStringList anchors;

    friend bool operator==(const Context &, const Context &) = default;
};

// The short term and the longer anchor words of a plain AND of 2 to 4 letter-only words,
// exactly one of which has 3 characters; absent for any other query.
std::optional<Context> context(const SearchQueryPlan &plan);

// The one word of the file names (extensions removed) that is 1 edit from `term`;
// absent when the term already begins a word of the names, or no word or more than one
// distinct word qualifies. The word keeps its case as written in the file name.
std::optional<QString> replacement(const QString &term, const QStringList &fileNames);

}
