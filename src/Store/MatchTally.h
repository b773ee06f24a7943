#pragma once

#include "Store/CachedRelevanceRanking.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// What one pass over the filtered matches of a search learns: how many there are, how many
// of each upper-case type (in the order of the type list), and, when asked, where each
// stands in the recent listing of the recency ranking.
struct MatchTally {
    // Matches without a type included.
    qint64 total = 0;
    QList<std::pair<QString, qint64>> types;
    // Absent when not asked for, or when a match's date is not a number this order can
    // compare exactly as SQLite does.
    std::optional<std::vector<CachedRelevanceRanking::ListingPlace>> listingOrder;
};
