#pragma once

#include "PreviewTextRange.h"

#include <QList>

#include <optional>

// What the text preview paints behind its text: every occurrence of each highlight term,
// and every find match. Each list is sorted by location without overlaps, as the match
// finder gives them; the position of a list in `terms` is the term's index, which chooses
// its colour. The default value highlights nothing.
struct TextPreviewHighlights {
    QList<QList<PreviewTextRange>> terms;
    QList<PreviewTextRange> matches;

    struct Segment {
        struct Style {
            enum class Kind { term, findMatch };
            Kind kind = Kind::term;
            // The term's index for a term; unused for a find match.
            qsizetype termIndex = 0;
            // Whether a find match is the current one.
            bool isActive = false;
            bool operator==(const Style &) const = default;
        };
        // The stretch around the asked position over which the highlight does not change.
        PreviewTextRange range;
        std::optional<Style> style;
        bool operator==(const Segment &) const = default;
    };

    // The highlight at index and how far it reaches: the current match wins over any find
    // match, a find match over any term, and a later term over an earlier one. The range
    // never crosses the start or end of any range in any list. One binary search per list,
    // as it runs for every stretch of text drawn.
    Segment segment(qsizetype index, qsizetype textLength, std::optional<PreviewTextRange> activeMatch) const;

    // The highlighted segments that cover [from, to), in order, each cut to that stretch:
    // what a view paints for the part of the text it shows.
    QList<Segment> paintedSegments(qsizetype from, qsizetype to, qsizetype textLength,
                                   std::optional<PreviewTextRange> activeMatch) const;

    bool isEmpty() const { return terms.isEmpty() && matches.isEmpty(); }
    bool operator==(const TextPreviewHighlights &) const = default;
};
