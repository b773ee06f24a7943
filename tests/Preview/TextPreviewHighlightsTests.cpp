/*
 * Checks how TextPreviewHighlights splits a text into styled segments. Highlights are built from a
 * list of term range lists, where a list's position is its term index, and from a list of find
 * matches; the active match is passed on each call and need not be among those matches. segment
 * returns the one stretch around an index, bounded by the nearest range edge of any kind.
 * paintedSegments returns only the styled stretches, clipped to the span asked for.
 */
#include "App/Preview/TextPreviewHighlights.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Segment = TextPreviewHighlights::Segment;
using Style = Segment::Style;

// termIndex is the position of the range list in the highlights, so term1 is the style for the
// second list.
const Style term0 {Style::Kind::term, 0, false};
const Style term1 {Style::Kind::term, 1, false};
// The two match styles differ only in isActive, which the active match gets even where it lies
// over a plain match.
const Style match {Style::Kind::findMatch, 0, false};
const Style active {Style::Kind::findMatch, 0, true};

// Renders a segment as "(location, length) style" so that a failed expectation shows what was
// found, not only that it differed.
std::string describe(const Segment &segment)
{
    std::string text = "(" + std::to_string(segment.range.location) + ", " + std::to_string(segment.range.length) + ") ";
    if (!segment.style)
        return text + "none";
    if (segment.style->kind == Style::Kind::term)
        return text + "term " + std::to_string(segment.style->termIndex);
    return text + (segment.style->isActive ? "active match" : "match");
}

}

TEST(TextPreviewHighlightsTest, SegmentsKeepOneStyleAndTheStrongestHighlightWins)
{
    // Ranges are {location, length} and half-open: oneTerm covers 10 to 15; twoTerms overlaps
    // 10–15 with 12–22; termAndMatch lays matches at 14–17 and 40–44 over a term at 10–20.
    const TextPreviewHighlights oneTerm {{{{10, 5}}}, {}};
    const TextPreviewHighlights twoTerms {{{{10, 5}}, {{12, 10}}}, {}};
    const TextPreviewHighlights termAndMatch {{{{10, 10}}}, {{14, 3}, {40, 4}}};
    // Two empty lists come first, so the ranges here belong to term index 2.
    const TextPreviewHighlights emptyListsFirst {{{}, {}, {{5, 2}, {20, 2}, {30, 2}}}, {}};
    const struct {
        const char *name;
        TextPreviewHighlights highlights;
        qsizetype index;
        std::optional<PreviewTextRange> activeMatch;
        Segment expected;
    } cases[] = {
        {"before a term", oneTerm, 3, {}, {{0, 10}, {}}},
        {"inside a term", oneTerm, 12, {}, {{10, 5}, term0}},
        {"after a term", oneTerm, 20, {}, {{15, 85}, {}}},
        {"at a term's end", oneTerm, 15, {}, {{15, 85}, {}}},
        {"only the first term", twoTerms, 10, {}, {{10, 2}, term0}},
        {"the later term wins", twoTerms, 12, {}, {{12, 3}, term1}},
        {"the later term alone", twoTerms, 16, {}, {{15, 7}, term1}},
        {"a match over a term", termAndMatch, 15, {}, {{14, 3}, match}},
        {"a term cut by a match", termAndMatch, 11, {}, {{10, 4}, term0}},
        {"a term after a match", termAndMatch, 18, {}, {{17, 3}, term0}},
        {"the active match over a match", termAndMatch, 41, PreviewTextRange {40, 4}, {{40, 4}, active}},
        {"an active match not among the matches", termAndMatch, 61, PreviewTextRange {60, 4}, {{60, 4}, active}},
        {"an active match inside a term", termAndMatch, 11, PreviewTextRange {11, 2}, {{11, 2}, active}},
        {"before the active match", termAndMatch, 50, PreviewTextRange {60, 4}, {{44, 16}, {}}},
        {"after the active match", termAndMatch, 70, PreviewTextRange {60, 4}, {{64, 36}, {}}},
        {"empty lists are passed over", emptyListsFirst, 21, {}, {{20, 2}, Style {Style::Kind::term, 2, false}}},
        {"between ranges of one list", emptyListsFirst, 25, {}, {{22, 8}, {}}},
        {"nothing highlighted", TextPreviewHighlights {}, 50, {}, {{0, 100}, {}}},
    };
    for (const auto &c : cases) {
        // The text is 100 long, so a trailing unstyled segment runs to 100: for index 20 in
        // oneTerm the result is (15, 85).
        const Segment found = c.highlights.segment(c.index, 100, c.activeMatch);
        EXPECT_EQ(found, c.expected) << c.name << ": " << describe(found);
    }
}

TEST(TextPreviewHighlightsTest, PaintedSegmentsCoverOnlyTheAskedStretch)
{
    // Term 0 covers 2–5 and 20–24, term 1 covers 8–12, and the matches cover 10–12 and 30–35; term
    // 1 therefore shows only at 8–10, where no match lies over it.
    const TextPreviewHighlights highlights {{{{2, 3}, {20, 4}}, {{8, 4}}}, {{10, 2}, {30, 5}}};
    const struct {
        const char *name;
        qsizetype from;
        qsizetype to;
        std::optional<PreviewTextRange> activeMatch;
        QList<Segment> expected;
    } cases[] = {
        {"the whole text",
         0,
         40,
         {},
         {{{2, 3}, term0}, {{8, 2}, term1}, {{10, 2}, match}, {{20, 4}, term0}, {{30, 5}, match}}},
        {"a stretch that cuts ranges",
         3,
         22,
         {},
         {{{3, 2}, term0}, {{8, 2}, term1}, {{10, 2}, match}, {{20, 2}, term0}}},
        {"with the current match", 9, 33, PreviewTextRange {30, 5}, {{{9, 1}, term1}, {{10, 2}, match}, {{20, 4}, term0}, {{30, 3}, active}}},
        {"a stretch without highlights", 12, 20, {}, {}},
        {"beyond the text", 38, 90, {}, {}},
        {"an empty stretch", 10, 10, {}, {}},
    };
    for (const auto &c : cases) {
        // The text is 40 long, so the stretch 38–90 reaches past every range and yields nothing,
        // as does the empty stretch 10–10.
        const QList<Segment> found = highlights.paintedSegments(c.from, c.to, 40, c.activeMatch);
        std::string text;
        for (const Segment &segment : found)
            text += describe(segment) + "; ";
        EXPECT_EQ(found, c.expected) << c.name << ": " << text;
    }
}
