#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A structured narrowing of a search; every condition must hold together. An empty list,
// an absent date and an absent prefix impose nothing.
struct SearchResultFilters {
    QStringList fileNameTerms;
    // Modification-time bounds in seconds since 1970: dateFrom inclusive, dateTo exclusive.
    std::optional<double> dateFrom;
    std::optional<double> dateTo;
    QStringList typeFilters;
    // Only documents at this path or under it.
    std::optional<QString> rootPathPrefix;
    QStringList allowedFileTypes;
    QStringList pathTerms;
    QStringList excludedFileTypes;

    static const SearchResultFilters empty;

    // What merging two type restrictions with nothing in common leaves: a type no
    // document has, so the combined search finds nothing rather than dropping both.
    static QString noMatchingFileType() { return QStringLiteral("__no_matching_file_type__"); }
    // The same for two path prefixes that lie in different folders. Document paths are
    // absolute, so a relative text is neither any document's path nor a folder above one.
    static QString noMatchingPath() { return QStringLiteral("__no_matching_path__"); }

    // A list counts by its elements: a list holding one blank text is not empty. An
    // empty-text prefix counts as absent.
    bool isEmpty() const;

    // Combines this filter set (the receiver) with another into one that is at least as
    // narrow as both; where they contradict, the result matches no document.
    SearchResultFilters merged(const SearchResultFilters &other) const;

    friend bool operator==(const SearchResultFilters &, const SearchResultFilters &) = default;
};

inline const SearchResultFilters SearchResultFilters::empty {};
