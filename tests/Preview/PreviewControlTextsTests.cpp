/*
 * Checks the texts shown by the preview footer's find and zoom controls. Each table row goes to a
 * static PreviewControlTexts helper, and the result is compared with the expected value, with the
 * row's name or level as the failure message.
 */
#include "App/Preview/PreviewControlTexts.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PreviewControlTextsTest, MatchLabelCountsOrSaysWhyThereIsNoMatch)
{
    // The explanation the scanned-document rows expect. It comes with both the 'image-only' label
    // and the 'no query' label whenever the text layer is empty.
    const QString scanned = QStringLiteral(
        "This PDF is a scanned image with no embedded text layer. It was indexed via OCR (so search finds it), but "
        "in-page highlighting isn't available.");
    // Rows show the precedence. An empty query gives 'no query', even for a scanned page. A
    // scanned page with a query gives 'image-only'. A zero or negative count with a query gives '0
    // matches', and in these rows only that case sets the flag. A query of spaces still counts as
    // a query.
    const struct {
        const char *name;
        qint64 matchCount;
        qint64 currentMatch;
        const char *findQuery;
        bool textLayerEmpty;
        PreviewMatchLabelText expected;
    } cases[] = {
        {"the third of twelve", 12, 3, "lease", false, {QStringLiteral("3/12"), false, {}}},
        {"five with none selected yet", 5, 0, "lease", false, {QStringLiteral("0/5"), false, {}}},
        {"one match", 1, 1, "x", false, {QStringLiteral("1/1"), false, {}}},
        {"no query", 0, 0, "", false, {QStringLiteral("no query"), false, {}}},
        {"no query in a scanned document", 0, 0, "", true, {QStringLiteral("no query"), false, scanned}},
        {"nothing found", 0, 0, "lease", false, {QStringLiteral("0 matches"), true, {}}},
        {"spaces are a query", 0, 0, "   ", false, {QStringLiteral("0 matches"), true, {}}},
        {"scanned document", 0, 0, "lease", true, {QStringLiteral("image-only"), false, scanned}},
        {"a negative count is none", -1, 0, "lease", false, {QStringLiteral("0 matches"), true, {}}},
        {"large counts in plain digits", 12345, 1234, "a", false, {QStringLiteral("1234/12345"), false, {}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PreviewControlTexts::matchLabel(c.matchCount, c.currentMatch, QString::fromUtf8(c.findQuery),
                                                  c.textLayerEmpty),
                  c.expected)
            << c.name;
    }
}

TEST(PreviewControlTextsTest, ZoomPercentageIsAWholeNumberAndNeverNotANumber)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The level is multiplied by 100 and rounded to a whole number, with halves going up: 0.125
    // gives 12.5 and so 13%. 1.005 is stored just below 1.005 and so gives 100%. NaN, both
    // infinities and the largest double, whose product overflows, all show 100%.
    const struct {
        double level;
        const char *expected;
    } cases[] = {
        {1.0, "100%"},
        {1.2000000000000002, "120%"},
        {1.0999999999999999, "110%"},
        {0.5, "50%"},
        {3.0, "300%"},
        {5.0, "500%"},
        {0.555, "56%"},
        {1.005, "100%"},
        {0.125, "13%"},
        {-0.001, "0%"},
        {std::numeric_limits<double>::quiet_NaN(), "100%"},
        {infinity, "100%"},
        {-infinity, "100%"},
        {std::numeric_limits<double>::max(), "100%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewControlTexts::zoomPercentage(c.level).toStdString(), c.expected) << c.level;
}
