#pragma once

#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Store/RelevanceMeasures.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A relevance ranking of the search membership, kept with it so that the next page of the
// same search continues the ranking instead of making it again. Together with the set
// query and the content version of the membership, the key decides every result and its
// place, except for the recency boost of the bm25 ranking, which moves with the clock.
struct CachedRelevanceRanking {
    struct Key {
        SearchResultFilters filters;
        std::optional<QString> rankingExpression;
        QStringList fileNameTerms;
        std::optional<QString> completeWordExpression;
        // Per phrase of the complete-word expression, the word a document must hold as
        // written for the phrase to count (SearchRelevance::writtenWords).
        QStringList writtenWords;

        friend bool operator==(const Key &, const Key &) = default;
    };

    Key key;
    // At most 2000 matches: every one of them, in bm25 order as of rankedAt, with their
    // measures; only the first results asked for so far are sure of their places, the
    // rest may still hold words as written unchecked (settleWrittenWords). More: the probe
    // hits in their order.
    bool byBm25 = false;
    QList<SearchResult> ranked;
    RelevanceMeasures measures;
    double rankedAt = 0;

    // The recency ranking goes on with the newest matches that no probe saw, in the order
    // of a listing of listingRows rows; a listing that gave fewer rows holds every match.
    QSet<qint64> probed;
    QList<SearchResult> listed;
    qint64 listingRows = 0;
    bool listingComplete = false;

    // Where a match stands in the recent listing: names holding a query word (key 0)
    // first, then newer first, then the larger id.
    struct ListingPlace {
        int key = 1;
        double modifiedAt = 0;
        qint64 id = 0;
    };
    // The listing's order over every match, when a pass over the matches gave it: the
    // listing then only fetches the rows of its places, the first orderedPlaces of which
    // are in their final order. Without it SQL orders and lists the matches.
    std::optional<std::vector<ListingPlace>> listingOrder;
    size_t orderedPlaces = 0;
};
