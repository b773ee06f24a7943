/*
 * Checks three preview helpers case by case. PreviewTextMatchFinder::matchRanges returns
 * (location, length) ranges, counted in UTF-16 units, where a trimmed query begins a word, after
 * folding case, accents and ß. PreviewPassageLocator::pageIndex returns the first page that holds
 * a passage, whatever its ellipses, spacing, case and accents. The term colours of the palette
 * repeat in a cycle. A cancelled token makes both searches return nothing.
 */
#include "App/Preview/PreviewHighlightPalette.h"
#include "App/Preview/PreviewPassageLocator.h"
#include "App/Preview/PreviewTextMatchFinder.h"

#include "Support/CancellationSource.h"

#include <gtest/gtest.h>

namespace {

using Ranges = QList<PreviewTextRange>;

// Renders ranges as "(location, length) " pairs so a failed comparison prints what was actually
// found.
std::string describe(const Ranges &ranges)
{
    std::string text;
    for (const PreviewTextRange &range : ranges)
        text += "(" + std::to_string(range.location) + ", " + std::to_string(range.length) + ") ";
    return text;
}

}

TEST(PreviewTextMatchFinderTest, OccurrencesCountOnlyWhereTheyBeginAWord)
{
    // A digit of any script, a superscript digit or an underscore before a hit suppresses it,
    // while a hyphen, space, bracket or emoji does not. "na na na" yields only {0, 5} because a
    // second hit at 3 would overlap the first.
    const struct {
        QString text;
        QString query;
        Ranges expected;
    } cases[] = {
        {"Contract contractor subcontract", "contract", {{0, 8}, {9, 8}}},
        {"a_b", "b", {}},
        {"a-b", "b", {{2, 1}}},
        {"a7b 7 b", "b", {{6, 1}}},
        {u"R\u00E9sum\u00E9"_qs, "resume", {{0, 6}}},
        {u"RE\u0301SUME\u0301 resume"_qs, u"r\u00E9sum\u00E9"_qs, {{0, 8}, {9, 6}}},
        {"STRASSE", u"stra\u00DFe"_qs, {{0, 7}}},
        // The character before is one user-perceived character: a letter with a combining
        // accent, or a letter outside the basic plane, still joins the word.
        {u"e\u0301b"_qs, "b", {}},
        {u"\U0001D400b"_qs, "b", {}},
        {u"\U0001F600b"_qs, "b", {{2, 1}}},
        {u"\u0663b \u00B2b (b"_qs, "b", {{7, 1}}},
        {"  lease  ", "  lease\n", {{2, 5}}},
        {"na na na", "na na", {{0, 5}}},
        {"", "lease", {}},
        {"lease", "", {}},
        {"lease", " \t ", {}},
        {"le", "lease", {}},
    };
    for (const auto &c : cases) {
        // A range's length follows the text, not the query: "STRASSE" matches straße with length
        // 7, and the decomposed accented word spans 8 units.
        const Ranges found = PreviewTextMatchFinder::matchRanges(c.text, c.query);
        EXPECT_EQ(found, c.expected) << c.text.toStdString() << " / " << c.query.toStdString() << ": "
                                     << describe(found);
    }
}

TEST(PreviewTextMatchFinderTest, ACancelledScanFindsNothing)
{
    // The thousand hits of the uncancelled scan show that the empty result below comes from the
    // cancelled token alone.
    const QString text = QString("lease ").repeated(1000);
    ASSERT_EQ(PreviewTextMatchFinder::matchRanges(text, "lease").size(), 1000);
    CancellationSource source;
    source.cancel();
    EXPECT_TRUE(PreviewTextMatchFinder::matchRanges(text, "lease", source.token()).isEmpty());
}

TEST(PreviewPassageLocatorTest, FindsTheFirstPageHoldingThePassage)
{
    const QStringList pages {
        "Nothing here.",
        "The Tenant shall\npay the RENT monthly.",
        "the tenant shall pay the rent monthly, again",
    };
    // The ellipsis character and the spaces around it are dropped, but three ASCII dots stay as
    // text, so "...tenant shall pay" matches no page. A passage left empty after dropping them
    // matches nothing.
    const struct {
        QString passage;
        std::optional<qsizetype> expected;
    } cases[] = {
        {u"\u2026tenant shall  pay\nthe rent\u2026"_qs, 1},
        {u" \u2026 t\u00E9nant shall pay \u2026 "_qs, 1},
        {"rent monthly, again", 2},
        {"...tenant shall pay", std::nullopt},
        {u"\u2026"_qs, std::nullopt},
        {u" \u2026 \u2026\n"_qs, std::nullopt},
        {"", std::nullopt},
        {"absent words", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewPassageLocator::pageIndex(c.passage, pages), c.expected) << c.passage.toStdString();

    CancellationSource source;
    source.cancel();
    // "tenant" is on two pages, so only the cancellation explains the empty result.
    EXPECT_EQ(PreviewPassageLocator::pageIndex("tenant", pages, source.token()), std::nullopt);
}

TEST(PreviewHighlightPaletteTest, TermColoursRepeatAfterTheSixth)
{
    // termColor wraps modulo six, so index 13 gives colors[1]. The palette's colours must also be
    // pairwise distinct, and the find colour must be more transparent than the active one.
    const auto &colors = PreviewHighlightPalette::termColors();
    const struct {
        qsizetype termIndex;
        QColor expected;
    } cases[] = {
        {0, colors[0]}, {5, colors[5]}, {6, colors[0]}, {13, colors[1]},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewHighlightPalette::termColor(c.termIndex), c.expected) << c.termIndex;
    for (std::size_t i = 0; i < colors.size(); ++i)
        for (std::size_t j = i + 1; j < colors.size(); ++j)
            EXPECT_NE(colors[i], colors[j]) << i << " " << j;
    EXPECT_LT(PreviewHighlightPalette::findMatchColor().alphaF(),
              PreviewHighlightPalette::activeFindMatchColor().alphaF());
}
