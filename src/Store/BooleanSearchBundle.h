#pragma once

#include "Model/SearchResult.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Everything a Boolean search shows at once, taken in one visit to the store so that the
// numbers and the page describe the same moment of the index.
struct BooleanSearchBundle {
    // Matches after the result filters.
    qint64 total = 0;
    // Upper-case file types among the matches, the type filters disregarded, so the
    // type picker still offers the other types while one is chosen.
    QStringList availableFileTypes;
    QList<SearchResult> page;
    // Matches per upper-case file type under the facet filters.
    QHash<QString, qint64> fileTypeCounts;

    friend bool operator==(const BooleanSearchBundle &, const BooleanSearchBundle &) = default;
};
