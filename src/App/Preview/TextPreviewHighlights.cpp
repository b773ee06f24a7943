/*
 * Answers, for one text position, which highlight covers it and how far that answer stays the
 * same, and walks a visible stretch with those answers. narrow runs one binary search in one
 * sorted list and shrinks a shared pair of bounds. segment runs it over every term list, then the
 * find matches, then the current match, so that later checks overwrite the style. paintedSegments
 * calls segment repeatedly from one segment's end to the next, keeping only the styled pieces.
 */
#include "TextPreviewHighlights.h"

#include <algorithm>

namespace {

// The half-open stretch around an index over which no list starts or ends a range; it starts as
// the whole text and each list can only shrink it.
struct Bounds {
    qsizetype lower = 0;
    qsizetype upper = 0;
};

// Narrows bounds to the ranges of one list around index; answers whether index lies in one.
bool narrow(const QList<PreviewTextRange> &ranges, qsizetype index, Bounds &bounds)
{
    qsizetype low = 0;
    qsizetype high = ranges.size();
    // Finds the first range whose end lies past index. With ranges [2,5) and [8,10) and index 6,
    // low ends at 1, the range [8,10).
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (index < ranges.at(middle).end())
            high = middle;
        else
            low = middle + 1;
    }
    // The range before the found one ends at or before index, so its end is the nearest boundary
    // on the left: 5 in the example.
    if (low > 0)
        bounds.lower = std::max(bounds.lower, ranges.at(low - 1).end());
    if (low == ranges.size())
        return false;
    const PreviewTextRange &found = ranges.at(low);
    // An index in a gap before the found range is cut off at that range's start; the example's
    // bounds become [5,8) and the list reports no cover.
    if (index < found.location) {
        bounds.upper = std::min(bounds.upper, found.location);
        return false;
    }
    bounds.lower = std::max(bounds.lower, found.location);
    bounds.upper = std::min(bounds.upper, found.end());
    return true;
}

}

TextPreviewHighlights::Segment TextPreviewHighlights::segment(qsizetype index, qsizetype textLength,
                                                              std::optional<PreviewTextRange> activeMatch) const
{
    using Style = Segment::Style;
    Bounds bounds {0, textLength};
    std::optional<Style> style;
    // Every list narrows the bounds even when it does not cover index, so the segment never
    // crosses any range's edge; a later covering term overwrites the style of an earlier one.
    for (qsizetype term = 0; term < terms.size(); ++term) {
        const QList<PreviewTextRange> &ranges = terms.at(term);
        if (ranges.isEmpty())
            continue;
        if (narrow(ranges, index, bounds))
            style = Style {Style::Kind::term, term, false};
    }
    // Checked after all terms, so a find match overwrites any term's style.
    if (!matches.isEmpty() && narrow(matches, index, bounds))
        style = Style {Style::Kind::findMatch, 0, false};
    // Checked last, so the current match wins over everything; its edges bound the segment as any
    // other range's would.
    if (activeMatch) {
        const qsizetype start = activeMatch->location;
        const qsizetype end = activeMatch->end();
        if (index < start) {
            bounds.upper = std::min(bounds.upper, start);
        } else if (index < end) {
            bounds.lower = std::max(bounds.lower, start);
            bounds.upper = std::min(bounds.upper, end);
            style = Style {Style::Kind::findMatch, 0, true};
        } else {
            bounds.lower = std::max(bounds.lower, end);
        }
    }
    // The style stays empty where nothing covers index, giving an unpainted gap of the reported
    // length.
    return {{bounds.lower, bounds.upper - bounds.lower}, style};
}

QList<TextPreviewHighlights::Segment>
TextPreviewHighlights::paintedSegments(qsizetype from, qsizetype to, qsizetype textLength,
                                       std::optional<PreviewTextRange> activeMatch) const
{
    QList<Segment> painted;
    // The stretch is clamped to the text. With length 20, matches [3,6) and from 0 to 10, the walk
    // yields [0,3) unstyled, [3,6) styled, then [6,20) cut to [6,10) unstyled, so a single segment
    // is returned.
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, textLength);
    qsizetype index = from;
    while (index < to) {
        Segment found = segment(index, textLength, activeMatch);
        const qsizetype end = std::min(found.range.end(), to);
        // A segment always reaches past its index; the guard keeps a malformed list (ranges
        // out of order) from holding the walk in place.
        const qsizetype next = std::max(end, index + 1);
        // Unstyled gaps are not returned, but index still moves past them.
        if (found.style)
            painted.append({{index, next - index}, found.style});
        index = next;
    }
    return painted;
}
