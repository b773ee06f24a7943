/*
 * Checks how the result narrowing controls become SearchResultFilters. FileNameFilterTermExtractor
 * takes name terms from typed text. ResultDateFilters lists the date menu's cases with their
 * stored values and titles. ResultNarrowingFilters::searchFilters combines the typed name, date
 * choice, chosen types and sidebar choice at a given moment in a given time zone. isActive reports
 * whether the person's own narrowing is in effect; a sidebar choice alone leaves it false.
 */
#include "App/Search/ResultNarrowingFilters.h"

#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a QStringList from UTF-16 literals so expected lists read as one brace list.
QStringList list(std::initializer_list<const char16_t *> texts)
{
    QStringList result;
    for (const char16_t *text : texts)
        result.append(QString::fromUtf16(text));
    return result;
}

TEST(FileNameFilterTermExtractor, TakesThePositiveTermsOrSplitsAtWhiteSpace)
{
    QString longText;
    // Makes 201 words, "w0 " to "w200 ", each followed by a space.
    for (int index = 0; index < 201; ++index)
        longText += QStringLiteral("w%1 ").arg(index);

    struct Case {
        const char *name;
        QString text;
        QStringList terms;
    };
    // Parsed queries give their positive terms, phrases whole and the prefix star dropped; text
    // with no positive term or that fails to parse is split at white space as typed, keeping
    // "NOT", quotes and parentheses.
    const std::vector<Case> cases {
        {"only white space", QStringLiteral("  \n\t \u3000"), {}},
        {"two words", QStringLiteral("invoice 2024"), list({u"invoice", u"2024"})},
        {"a phrase and a word", QStringLiteral("\"signed lease\" draft"), list({u"signed lease", u"draft"})},
        {"a negated word", QStringLiteral("report NOT memo"), list({u"report"})},
        {"a prefix", QStringLiteral("rep*"), list({u"rep"})},
        {"a noise word beside a word", QStringLiteral("the contract"), list({u"contract"})},
        {"only a noise word", QStringLiteral("the"), list({u"the"})},
        {"only noise words", QStringLiteral("the  the"), list({u"the", u"the"})},
        {"no positive term", QStringLiteral("NOT memo"), list({u"NOT", u"memo"})},
        {"an unbalanced quote", QStringLiteral("\"signed lease"), list({u"\"signed", u"lease"})},
        {"an unbalanced parenthesis", QStringLiteral("(lease OR deed"), list({u"(lease", u"OR", u"deed"})},
        {"repeated words", QStringLiteral("lease lease"), list({u"lease", u"lease"})},
        {"Unicode spaces around", QStringLiteral("\u00A0\u3000invoice\u2028"), list({u"invoice"})},
    };
    // Cases with only noise words or repeated words show that nothing is dropped or merged when
    // every word is a noise word or repeated.
    for (const Case &test : cases)
        EXPECT_EQ(FileNameFilterTermExtractor::terms(test.text), test.terms) << test.name;

    // Beyond the parser's token limit the text is split as it stands.
    const QStringList pieces = FileNameFilterTermExtractor::terms(longText);
    // All 201 words come back in order, none dropped.
    ASSERT_EQ(pieces.size(), 201);
    EXPECT_EQ(pieces.first(), QStringLiteral("w0"));
    EXPECT_EQ(pieces.last(), QStringLiteral("w200"));
}

TEST(ResultDateFilter, CasesKeepTheirMenuOrderNamesAndTitles)
{
    const QStringList values {QStringLiteral("anyTime"), QStringLiteral("today"), QStringLiteral("last7Days"),
                              QStringLiteral("last30Days"), QStringLiteral("thisYear")};
    const QStringList titles {QStringLiteral("Any Date"), QStringLiteral("Today"), QStringLiteral("Last 7 Days"),
                              QStringLiteral("Last 30 Days"), QStringLiteral("This Year")};
    // Five cases in menu order; value is the stored name and title the text shown.
    ASSERT_EQ(ResultDateFilters::allCases().size(), 5);
    for (qsizetype index = 0; index < 5; ++index) {
        const ResultDateFilter filter = ResultDateFilters::allCases().at(index);
        EXPECT_EQ(ResultDateFilters::value(filter), values.at(index));
        EXPECT_EQ(ResultDateFilters::title(filter), titles.at(index));
        EXPECT_EQ(ResultDateFilters::fromValue(values.at(index)), filter);
    }
    // Matching is exact: the title "Today" is not a value, and an empty text matches nothing.
    EXPECT_EQ(ResultDateFilters::fromValue(QStringLiteral("Today")), std::nullopt);
    EXPECT_EQ(ResultDateFilters::fromValue(QString()), std::nullopt);
}

double seconds(const QDateTime &moment)
{
    // Epoch seconds with a millisecond fraction, the unit of dateFrom and dateTo.
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime at(const QTimeZone &zone, int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), zone);
}

// Each case checks the bounds searchFilters derives for one date choice and that now lies in
// [from, to).
TEST(ResultNarrowingFilters, DateRangesFollowTheCalendarOfTheZone)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone santiago("America/Santiago");
    ASSERT_TRUE(berlin.isValid());
    ASSERT_TRUE(santiago.isValid());
    const QTimeZone utc = QTimeZone::utc();

    struct Case {
        const char *name;
        ResultDateFilter filter;
        QTimeZone zone;
        QDateTime now;
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
        // The length of the range in hours, where it has one.
        std::optional<double> hours;
    };
    // Today runs from local midnight to the next, 23 or 25 hours on change days; the last N days
    // start at now's wall time N calendar days back with no upper bound, so Berlin's Apr 2 14:00
    // gives Mar 26 14:00, 167 hours; this year runs from Jan 1 to the next Jan 1.
    const std::vector<Case> cases {
        {"any time", ResultDateFilter::anyTime, berlin, at(berlin, 2024, 3, 31, 12, 0), std::nullopt, std::nullopt,
         std::nullopt},
        {"today before midnight", ResultDateFilter::today, utc, at(utc, 2024, 6, 5, 23, 59),
         at(utc, 2024, 6, 5, 0, 0), at(utc, 2024, 6, 6, 0, 0), 24},
        {"today when the clocks go forward", ResultDateFilter::today, berlin, at(berlin, 2024, 3, 31, 23, 59),
         at(berlin, 2024, 3, 31, 0, 0), at(berlin, 2024, 4, 1, 0, 0), 23},
        {"today when the clocks go back", ResultDateFilter::today, berlin, at(berlin, 2024, 10, 27, 0, 30),
         at(berlin, 2024, 10, 27, 0, 0), at(berlin, 2024, 10, 28, 0, 0), 25},
        // Chile moves its clocks forward at midnight: this day begins at 01:00.
        {"today in a zone that skips midnight", ResultDateFilter::today, santiago, at(santiago, 2024, 9, 8, 12, 0),
         QDateTime(QDate(2024, 9, 8), QTime(4, 0), QTimeZone::utc()), at(santiago, 2024, 9, 9, 0, 0), 23},
        {"today given in another zone", ResultDateFilter::today, berlin,
         QDateTime(QDate(2024, 10, 26), QTime(22, 30), QTimeZone::utc()), at(berlin, 2024, 10, 27, 0, 0),
         at(berlin, 2024, 10, 28, 0, 0), 25},
        {"last 7 days", ResultDateFilter::last7Days, berlin, at(berlin, 2024, 3, 10, 14, 0),
         at(berlin, 2024, 3, 3, 14, 0), std::nullopt, std::nullopt},
        {"last 7 days across the change of clocks", ResultDateFilter::last7Days, berlin,
         at(berlin, 2024, 4, 2, 14, 0), at(berlin, 2024, 3, 26, 14, 0), std::nullopt, std::nullopt},
        {"last 30 days", ResultDateFilter::last30Days, berlin, at(berlin, 2024, 11, 5, 9, 15),
         at(berlin, 2024, 10, 6, 9, 15), std::nullopt, std::nullopt},
        {"this year on its last evening", ResultDateFilter::thisYear, berlin, at(berlin, 2024, 12, 31, 23, 30),
         at(berlin, 2024, 1, 1, 0, 0), at(berlin, 2025, 1, 1, 0, 0), std::nullopt},
        {"this year at its first instant", ResultDateFilter::thisYear, berlin, at(berlin, 2025, 1, 1, 0, 0),
         at(berlin, 2025, 1, 1, 0, 0), at(berlin, 2026, 1, 1, 0, 0), std::nullopt},
    };
    for (const Case &test : cases) {
        ResultNarrowingFilters narrowing;
        narrowing.dateFilter = test.filter;
        // A default SidebarFilter adds nothing, so only the date choice shapes the filters.
        const SearchResultFilters filters = narrowing.searchFilters(SidebarFilter(), test.now, test.zone);
        EXPECT_EQ(filters.dateFrom, test.from ? std::optional(seconds(*test.from)) : std::nullopt) << test.name;
        EXPECT_EQ(filters.dateTo, test.to ? std::optional(seconds(*test.to)) : std::nullopt) << test.name;
        // Only cases that give a length check it, and only when both bounds exist.
        if (test.hours && filters.dateFrom && filters.dateTo) {
            EXPECT_EQ((*filters.dateTo - *filters.dateFrom) / 3600, *test.hours) << test.name;
        }
        if (filters.dateFrom) {
            EXPECT_LE(*filters.dateFrom, seconds(test.now)) << test.name << ": now lies inside its range";
        }
        if (filters.dateTo) {
            EXPECT_GT(*filters.dateTo, seconds(test.now)) << test.name << ": now lies inside its range";
        }
    }
}

// Checks the whole filters built from narrowing and sidebar, and whether narrowing counts as
// active.
TEST(ResultNarrowingFilters, RecordTakesNamesTypesAndTheSidebarChoice)
{
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), utc);

    struct Case {
        const char *name;
        ResultNarrowingFilters narrowing;
        SidebarFilter sidebar;
        SearchResultFilters expected;
        bool active;
    };
    std::vector<Case> cases;
    // Brace order is the typed name, the date choice, then the chosen types.
    cases.push_back({"nothing narrows", {QStringLiteral(" \n "), ResultDateFilter::anyTime, {}}, SidebarFilter(), {},
                     false});

    SearchResultFilters named;
    named.fileNameTerms = list({u"invoice", u"2024"});
    cases.push_back(
        {"a name typed with spaces around", {QStringLiteral("  invoice 2024 \n"), ResultDateFilter::anyTime, {}},
         SidebarFilter(), named, true});

    SearchResultFilters typed;
    typed.typeFilters = {QStringLiteral("PDF")};
    // Types are trimmed and upper-cased, so " pdf" and "PDF" become one "PDF", and the blank entry
    // is dropped.
    cases.push_back({"types that canonicalise to one",
                     {QString(), ResultDateFilter::anyTime, {QStringLiteral(" pdf"), QStringLiteral("PDF"), QString()}},
                     SidebarFilter(),
                     typed,
                     true});
    cases.push_back({"types that are all blank",
                     {QString(), ResultDateFilter::anyTime, {QStringLiteral("  "), QString()}},
                     SidebarFilter(),
                     {},
                     false});

    SearchResultFilters dated;
    // last7Days gives now minus seven days as its start and no end.
    dated.dateFrom = seconds(now.addDays(-7));
    cases.push_back({"a date range alone", {QString(), ResultDateFilter::last7Days, {}}, SidebarFilter(), dated, true});

    SearchResultFilters inFolder;
    inFolder.rootPathPrefix = QStringLiteral("/home/anna/Case Files");
    // The sidebar's folder sets rootPathPrefix yet leaves narrowing inactive.
    cases.push_back({"a folder chosen in the sidebar",
                     {},
                     SidebarFilter::root(QStringLiteral("/home/anna/Case Files")),
                     inFolder,
                     false});

    SearchResultFilters spreadsheets;
    // Group types come in the group's own order, and list comparison is order-sensitive.
    spreadsheets.allowedFileTypes = list({u"numbers", u"ods", u"xls", u"xlsx"});
    cases.push_back({"a type group chosen in the sidebar", {}, SidebarFilter(SidebarFilter::Kind::spreadsheet),
                     spreadsheets, false});

    SearchResultFilters word;
    word.allowedFileTypes = list({u"doc", u"docx", u"pages", u"odt"});
    cases.push_back({"the word group keeps its order", {}, SidebarFilter(SidebarFilter::Kind::word), word, false});
    // The all group adds no allowed types.
    cases.push_back({"all items", {}, SidebarFilter(SidebarFilter::Kind::all), {}, false});

    for (const Case &test : cases) {
        EXPECT_EQ(test.narrowing.searchFilters(test.sidebar, now, utc), test.expected) << test.name;
        EXPECT_EQ(test.narrowing.isActive(), test.active) << test.name;
    }
}

}
