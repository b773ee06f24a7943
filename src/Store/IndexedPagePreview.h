#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What the preview pane shows beside a PDF or image result from the index alone: the page
// that holds the match (counted from 1), how much of the document is searchable, and the
// notes its extraction left. The empty preview has none of them.
struct IndexedPagePreview {
    std::optional<qint64> page;
    std::optional<QString> coverage;
    std::optional<QString> note;

    friend bool operator==(const IndexedPagePreview &, const IndexedPagePreview &) = default;
};
