#pragma once

#include <QHash>
#include <QtGlobal>

// The signals that order a relevance page, per document id. A document without an entry
// has no such signal: no title score, no match of the expression, no version word.
struct RelevanceMeasures {
    QHash<qint64, int> titleScores;
    QHash<qint64, qint64> passageQualities;
    QHash<qint64, qint64> completeWordQualities;
    QHash<qint64, int> versionScores;
    QHash<qint64, double> bm25Ranks;

    // A document holding every query word as a whole word (a word typed bare as it was
    // written, not merely another form of its stem) earns a fixed bonus in place of its
    // passage quality, so it outranks documents that hold mere prefixes or other forms of
    // them.
    qint64 relevanceScore(qint64 id) const
    {
        const qint64 title = titleScores.value(id, 0);
        if (const auto complete = completeWordQualities.constFind(id); complete != completeWordQualities.cend())
            return title + *complete + 1500;
        return title + passageQualities.value(id, 0);
    }
};
