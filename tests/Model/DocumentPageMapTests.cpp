/*
 * Tests building one searchable text from per-page extracted text, and mapping positions in it
 * back to page numbers. assemble() sorts pages by number, collapses white space and joins
 * non-blank pages with single spaces. It appends any legacy text, records a span of page,
 * location, length and completeness for each page, and keeps the total within the extracted-text
 * character limit. pages() cuts the text back into pages from the spans, and page() finds the span
 * a loosely matched snippet falls in. The map round-trips through JSON, and decoding refuses
 * objects with missing or mistyped fields.
 */
#include "Model/DocumentPageMap.h"
#include "Model/JsonDecodingError.h"
#include "Model/TextUtilities.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Span = DocumentPageMap::Span;

// Every page claims three total pages; the cases below check that the map instead records the
// count passed to assemble.
IndexedPageText pageText(qint64 page, QString text, bool complete = true)
{
    return {.page = page, .totalPages = 3, .text = std::move(text), .complete = complete};
}

// The budget for the assembled text, counted in characters rather than UTF-16 units, as the emoji
// cases below show.
constexpr qsizetype cap = TextUtilities::extractedTextCharacterLimit;

} // namespace

TEST(DocumentPageMapAssemble, NormalisesSortsAndSeparatesPages)
{
    struct Case {
        const char *name;
        QList<IndexedPageText> pages;
        QString legacyText;
        QString expectedText;
        QList<Span> expectedSpans;
    };
    // In the first case the pages sort to a, b, c, each one character with a space between, so
    // they start at 0, 2 and 4. A blank page gets a zero-length span at the current end and no
    // separator, so after a at 0 the blank page sits at 1 and c at 2. The normalised line gives
    // one(3) + 1 + two(3) + 1 + three(5) + 1 + four(4) = 18.
    const Case cases[] = {
        {"pages out of order",
         {pageText(3, "c"), pageText(1, "a"), pageText(2, "b")},
         {},
         "a b c",
         {{1, 0, 1, true}, {2, 2, 1, true}, {3, 4, 1, true}}},
        {"blank page keeps its flag and takes no separator",
         {pageText(1, "a"), pageText(2, " \n\t ", false), pageText(3, "c")},
         {},
         "a c",
         {{1, 0, 1, true}, {2, 1, 0, false}, {3, 2, 1, true}}},
        {"blank first page",
         {pageText(1, "\n"), pageText(2, "x")},
         {},
         "x",
         {{1, 0, 0, true}, {2, 0, 1, true}}},
        {"NUL, line breaks and Unicode spaces become single spaces",
         {pageText(1, QStringLiteral(" one\u0000two\r\n\u2028three\u3000 four\n"))},
         {},
         "one two three four",
         {{1, 0, 18, true}}},
        {"duplicate page numbers keep their input order",
         {pageText(2, "second"), pageText(1, "first"), pageText(2, "again", false)},
         {},
         "first second again",
         {{1, 0, 5, true}, {2, 6, 6, true}, {2, 13, 5, false}}},
        {"emoji count two units in positions",
         {pageText(1, QStringLiteral("\U0001F600\U0001F600")), pageText(2, "b")},
         {},
         QStringLiteral("\U0001F600\U0001F600 b"),
         {{1, 0, 4, true}, {2, 5, 1, true}}},
        {"legacy text follows unnormalised without a span",
         {pageText(1, "a")},
         "x\n\ny",
         "a x\n\ny",
         {{1, 0, 1, true}}},
        {"legacy text alone", {}, "  raw  ", "  raw  ", {}},
    };
    // assemble receives 7 as the total page count, and the map keeps it even though each page says
    // 3.
    for (const Case &c : cases) {
        const AssembledPageText assembled = DocumentPageMap::assemble(c.pages, 7, c.legacyText);
        EXPECT_EQ(assembled.text, c.expectedText) << c.name;
        EXPECT_EQ(assembled.pageMap.spans, c.expectedSpans) << c.name;
        EXPECT_EQ(assembled.pageMap.totalPages, 7) << c.name;
    }
}

TEST(DocumentPageMapAssemble, StaysWithinTheTextCap)
{
    // Page 1 leaves room for exactly one more character: page 2 then needs a separator and
    // gets nothing, page 3 is blank and keeps its flag, and the legacy text is dropped.
    const QString first(cap - 1, u'a');
    AssembledPageText assembled = DocumentPageMap::assemble(
        {pageText(1, first), pageText(2, "more"), pageText(3, " ", true)}, 3, QStringLiteral("legacy"));
    EXPECT_EQ(assembled.text, first);
    // Page 2 gets a zero-length span marked incomplete because all of its text was dropped; the
    // blank page 3 keeps its own complete flag.
    EXPECT_EQ(assembled.pageMap.spans,
              (QList<Span> {{1, 0, cap - 1, true}, {2, cap - 1, 0, false}, {3, cap - 1, 0, true}}));

    // A page that crosses the budget is cut on a character boundary and is incomplete.
    // Emoji count once against the budget, twice in positions.
    const QString emoji = QStringLiteral("\U0001F600");
    // Page 1 uses cap - 3 characters and the separator one more, leaving two characters. Two emoji
    // take four UTF-16 units, so page 2 starts at cap - 2 with length 4.
    assembled = DocumentPageMap::assemble({pageText(1, QString(cap - 3, u'a')), pageText(2, emoji.repeated(5))}, 2, {});
    EXPECT_EQ(assembled.text, QString(cap - 3, u'a') + u' ' + emoji.repeated(2));
    EXPECT_EQ(assembled.pageMap.spans.last(), (Span {2, cap - 2, 4, false}));

    // Pages before the one that crosses the budget count in characters, not code units:
    // half a cap of emoji leaves half the budget.
    assembled = DocumentPageMap::assemble(
        {pageText(1, emoji.repeated(cap / 2)), pageText(2, QString(cap, u'a'))}, 2, {});
    // Half a cap of emoji is cap / 2 characters but cap UTF-16 units. Page 2 therefore starts
    // after the separator at cap + 1, and what is left of the character budget gives it length cap
    // / 2 - 1.
    EXPECT_EQ(assembled.pageMap.spans.last(), (Span {2, cap + 1, cap / 2 - 1, false}));

    // Two characters of budget left: the legacy text gets a separator and one character.
    assembled = DocumentPageMap::assemble({pageText(1, QString(cap - 2, u'a'))}, 1, QStringLiteral("xyz"));
    EXPECT_EQ(assembled.text, QString(cap - 2, u'a') + QStringLiteral(" x"));
}

TEST(DocumentPageMap, CutsPagesOutAgainSkippingSpansThatDoNotFit)
{
    // Against the 7-character text, span 3 runs past the end and span 4 starts before it, so both
    // are skipped. Span 5 is empty at exactly the end and still yields an empty page.
    const DocumentPageMap map {
        .totalPages = 5,
        .spans = {{1, 0, 3, true}, {2, 4, 3, false}, {3, 6, 9, true}, {4, -1, 1, true}, {5, 7, 0, true}},
    };
    const QList<IndexedPageText> pages = map.pages(QStringLiteral("one two"));
    ASSERT_EQ(pages.size(), 3);
    // Each page takes its total from the map, here 5, and its text from its span.
    EXPECT_EQ(pages[0], (IndexedPageText {1, 5, "one", true}));
    EXPECT_EQ(pages[1], (IndexedPageText {2, 5, "two", false}));
    EXPECT_EQ(pages[2], (IndexedPageText {5, 5, "", true}));
}

TEST(DocumentPageMap, FindsThePageOfASnippet)
{
    const AssembledPageText assembled = DocumentPageMap::assemble(
        {pageText(1, "Intro text"), pageText(2, ""), pageText(3, "My Resume here"), pageText(4, "closing words")}, 4,
        QStringLiteral("legacy only"));
    const DocumentPageMap &map = assembled.pageMap;
    const QString &text = assembled.text;
    // The snippet has a leading ellipsis and accents and case the text lacks, yet it finds page 3,
    // so page() matches past these differences.
    EXPECT_EQ(map.page(QStringLiteral("\u2026r\u00e9sum\u00e9"), text), 3);
    // The surrounding spaces, ellipses and line break are ignored, so the words still match on
    // page 4.
    EXPECT_EQ(map.page(QStringLiteral("  \u2026 closing\n words \u2026 "), text), 4);
    EXPECT_EQ(map.page(QStringLiteral("text My"), text), 1) << "the first overlapping span wins";
    // The legacy text lies outside every span, so a match there has no page.
    EXPECT_EQ(map.page(QStringLiteral("legacy"), text), std::nullopt);
    EXPECT_EQ(map.page(QStringLiteral("absent"), text), std::nullopt);
    // A snippet of only spaces and an ellipsis leaves nothing to search for.
    EXPECT_EQ(map.page(QStringLiteral(" \u2026 "), text), std::nullopt);

    // A zero-length span at the match's position does not count.
    const DocumentPageMap zero {.totalPages = 2, .spans = {{1, 0, 0, true}, {2, 100, 5, true}}};
    EXPECT_EQ(zero.page(QStringLiteral("abc"), QStringLiteral("abc")), std::nullopt);
    const DocumentPageMap hostile {.totalPages = 1, .spans = {{1, 1, std::numeric_limits<qint64>::max(), true}}};
    // A length at the qint64 maximum must not overflow when added to the location, and the match
    // at position 1 still falls in the span.
    EXPECT_EQ(hostile.page(QStringLiteral("bc"), QStringLiteral("abc")), 1);
}

TEST(DocumentPageMap, DescribesItsCoverage)
{
    // An empty map reports zero pages, with the plural.
    EXPECT_EQ(DocumentPageMap {}.coverageDescription(), QStringLiteral("0 pages indexed"));
    EXPECT_EQ((DocumentPageMap {1, {{1, 0, 1, true}}}).coverageDescription(), QStringLiteral("1 page indexed"));
    DocumentPageMap partly {.totalPages = 10, .spans = {}};
    for (qint64 page = 1; page <= 4; ++page)
        partly.spans.append({page, 0, 0, page != 2});
    EXPECT_EQ(partly.completedPages(), 3);
    // Only spans flagged complete count, pages 1, 3 and 4, giving 3 of the 10 total; with every
    // page complete the description is a plain count.
    EXPECT_EQ(partly.coverageDescription(), QStringLiteral("Partly indexed: 3 of 10 pages searchable"));
}

TEST(DocumentPageMapJson, ReadsBackAndRefusesIncompleteObjects)
{
    const DocumentPageMap map {.totalPages = 2, .spans = {{1, 0, 3, true}, {2, 4, 0, false}}};
    const nlohmann::json json = map;
    // Keys come out in alphabetical order, the default for nlohmann::json objects, so the dump can
    // be compared as a fixed string.
    EXPECT_EQ(json.dump(),
              R"({"spans":[{"complete":true,"length":3,"location":0,"page":1},)"
              R"({"complete":false,"length":0,"location":4,"page":2}],"totalPages":2})");
    EXPECT_EQ(nlohmann::json::parse(json.dump()).get<DocumentPageMap>(), map);

    const IndexedPageText page {.page = 2, .totalPages = 9, .text = QStringLiteral("t\u00e9xt"), .complete = false};
    EXPECT_EQ(nlohmann::json(page).get<IndexedPageText>(), page);

    // A missing spans or count, null spans, a count written as a string, a span missing fields, or
    // a flag written as a string must each throw JsonDecodingError.
    for (const char *text : {R"({"totalPages":1})", R"({"spans":[]})", R"({"totalPages":1,"spans":null})",
                             R"({"totalPages":"1","spans":[]})", R"({"totalPages":1,"spans":[{"page":1}]})",
                             R"({"totalPages":1,"spans":[{"page":1,"location":0,"length":1,"complete":"yes"}]})"})
        EXPECT_THROW(nlohmann::json::parse(text).get<DocumentPageMap>(), JsonDecodingError) << text;
    // The page record lacks complete, so it is refused as well.
    EXPECT_THROW(nlohmann::json::parse(R"({"page":1,"totalPages":1,"text":"x"})").get<IndexedPageText>(),
                 JsonDecodingError);
}
