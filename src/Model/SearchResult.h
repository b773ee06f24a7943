#pragma once

#include "Model/SearchSourceType.h"

#include <QString>
#include <QStringList>

#include <optional>

// One row of a result list: a file, or a message of the retired mail feature. A message
// carries the negated id of its mail row, so the two kinds never share an id.
struct SearchResult {
    qint64 id = 0;
    QString path;
    QString fileName;
    QString fileType;
    qint64 size = 0;
    // Seconds since 1970; for a message, when it was received.
    double modifiedAt = 0;
    QString snippet;
    std::optional<double> rank;
    std::optional<QString> matchReason;
    QStringList matchedTerms;
    SearchSourceType sourceType = SearchSourceType::file;
    // Set only on results of the search for OCR misreadings, so the preview can highlight
    // what actually matched.
    std::optional<QString> ocrMatchExpression;

    // Names the same item across refreshed lists: "m:<id>" for a message, "f:<path>" for
    // a file.
    QString stableIdentity() const;

    friend bool operator==(const SearchResult &, const SearchResult &) = default;
};
