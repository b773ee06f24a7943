/*
 * Checks AIPlanSummary, which turns an AISearchPlan into one line of text through a given
 * calendar. dateSummary writes a range's end as the last day inside it, and summary joins the
 * plan's summary, types, dates, folders and name terms with " • ". The generated queries, joined
 * by " | ", lead the text in the cases here only when the plan has neither a summary nor file
 * types. The fixture sets ICU's default locale to US English before each test and restores the
 * earlier one afterwards.
 */
#include "App/Search/AIPlanSummary.h"

#include "AI/NewYorkCalendar.h"
#include "App/AI/AISearchPlan.h"
#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <optional>

namespace {

constexpr double march1 = 1709269200; // 2024-03-01 00:00 -05:00
constexpr double april1 = 1711944000; // 2024-04-01 00:00 -04:00

// In US English, whatever the machine's locale.
class AIPlanSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved first because setDefault changes the whole process and would otherwise carry into
        // later tests.
        m_previousLocale = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale::getUS(), status);
    }
    void TearDown() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_previousLocale, status);
    }

    // Each test object gets its own New York calendar, matching the -05:00 and -04:00 offsets of
    // the constants above.
    std::unique_ptr<icu::Calendar> m_calendar = newYorkCalendar();
    icu::Locale m_previousLocale;
};

TEST_F(AIPlanSummaryTest, DatesShowTheLastDayInsideTheRange)
{
    struct Case {
        std::optional<double> from;
        std::optional<double> to;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {march1, april1, QStringLiteral("dates: Mar 1, 2024 to Mar 31, 2024")},
        {march1, std::nullopt, QStringLiteral("from Mar 1, 2024")},
        // The range ends before midnight of 1 April, after the clocks went forward.
        {std::nullopt, april1, QStringLiteral("through Mar 31, 2024")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // The last case expects no text at all when neither bound is set.
    for (const Case &test : cases)
        EXPECT_EQ(AIPlanSummary::dateSummary(test.from, test.to, *m_calendar), test.expected);
}

TEST_F(AIPlanSummaryTest, CollectsThePlansPiecesOrItsQueriesWhenItNarrowsNothing)
{
    AISearchPlan bare;
    // A plan that says nothing shows only its queries; with no queries the text is empty.
    EXPECT_EQ(AIPlanSummary::summary(bare, {QStringLiteral("a"), QStringLiteral("b")}, *m_calendar),
              QStringLiteral("a | b"));
    EXPECT_EQ(AIPlanSummary::summary(bare, {}, *m_calendar), QString());

    AISearchPlan full;
    full.summary = QStringLiteral("Local search");
    full.fileTypes = {QStringLiteral("PDF"), QStringLiteral("DOCX")};
    full.dateFrom = march1;
    full.dateTo = april1;
    full.pathTerms = {QStringLiteral("Smith Matter")};
    full.fileNameTerms = {QStringLiteral("lease"), QStringLiteral("rider")};
    // Pieces come in a fixed order: summary, types, dates, folders, name; list entries keep plan
    // order and are joined by ", ".
    EXPECT_EQ(AIPlanSummary::summary(full, {QStringLiteral("a")}, *m_calendar),
              QStringLiteral("Local search • types: PDF, DOCX • dates: Mar 1, 2024 to Mar 31, 2024 • folders: Smith "
                             "Matter • name: lease, rider"));

    // The queries stand in only when nothing else was said.
    AISearchPlan named;
    named.fileNameTerms = {QStringLiteral("lease")};
    EXPECT_EQ(AIPlanSummary::summary(named, {QStringLiteral("a"), QStringLiteral("b")}, *m_calendar),
              QStringLiteral("a | b • name: lease"));
    AISearchPlan typed;
    typed.fileTypes = {QStringLiteral("PDF")};
    // Unlike name terms, file types alone leave the queries out.
    EXPECT_EQ(AIPlanSummary::summary(typed, {QStringLiteral("a")}, *m_calendar), QStringLiteral("types: PDF"));
}

}
