#pragma once

#include <QHash>
#include <QtGlobal>

#include <algorithm>

// The signals that order a relevance page, per document id. A document without an entry
// has no such signal: no title score, no match of the expression, no version word.
struct RelevanceMeasures {
    QHash<qint64, int> titleScores;
    QHash<qint64, qint64> passageQualities;
    QHash<qint64, qint64> completeWordQualities;
    QHash<qint64, int> versionScores;
    QHash<qint64, double> bm25Ranks;
    // Qualities of the complete words whose words as written are not looked for yet: such
    // a document scores without the bonus until the words are found, and at most
    // relevanceBound.
    QHash<qint64, qint64> uncheckedCompleteWordQualities;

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

    // The most relevanceScore can become once the words as written are looked for: the
    // score itself for a document with nothing left unchecked.
    qint64 relevanceBound(qint64 id) const
    {
        const qint64 score = relevanceScore(id);
        if (const auto unchecked = uncheckedCompleteWordQualities.constFind(id);
            unchecked != uncheckedCompleteWordQualities.cend())
            return std::max(score, titleScores.value(id, 0) + *unchecked + 1500);
        return score;
    }
};
