#pragma once

#include "Model/DuplicateMatchInfo.h"
#include "Model/SearchResult.h"

#include <QHash>
#include <QList>

// Folds the result rows of each group of identical files into the group's first row in
// display order, so the order the person chose decides which copy stands for the group.
namespace DuplicateResultGrouping {

// Message rows and rows without identical-copy information are always kept; a later file row
// whose group already has a row is dropped. Off, or with no information, the rows stand.
QList<SearchResult> rows(const QList<SearchResult> &rows, const QHash<qint64, DuplicateMatchInfo> &info,
                         bool enabled);

}
