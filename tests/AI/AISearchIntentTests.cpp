/*
 * Checks how AISearchIntent reads a free-text request against a fixed clock and the New York
 * calendar. A table of designed requests compares every field of the resulting intent, a second
 * table checks date phrases alone, and single tests cover equality, canonical equivalence, NUL
 * handling and constrain(), which joins still-unmet required clauses onto a query. Every instant
 * is given as seconds since 1970, and intentOf() defaults the clock to fridayMorning, which the
 * date cases place at 10:30 on 2024-03-15 in New York.
 */
#include "App/AI/AISearchIntent.h"

#include "Model/QtPrinters.h"
#include "NewYorkCalendar.h"
#include "Query/SearchQueryParser.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>

#include <optional>

namespace {

// Instants in New York, seconds since 1970.
constexpr double february1 = 1706763600;            // 2024-02-01 00:00 -05:00
constexpr double march1 = 1709269200;               // 2024-03-01 00:00 -05:00
// Summer instants carry -04:00 and winter ones -05:00, since New York moved its clocks forward on
// 2024-03-10; so april1 minus march1 is 2674800 seconds, 31 days less one hour.
constexpr double april1 = 1711944000;               // 2024-04-01 00:00 -04:00
constexpr double may1 = 1714536000;                 // 2024-05-01 00:00 -04:00
constexpr double june1 = 1717214400;                // 2024-06-01 00:00 -04:00
constexpr double january1Of2023 = 1672549200;       // 2023-01-01 00:00 -05:00
constexpr double january1Of2024 = 1704085200;       // 2024-01-01 00:00 -05:00
constexpr double january1Of2025 = 1735707600;       // 2025-01-01 00:00 -05:00
constexpr double january1Of2021 = 1609477200;       // 2021-01-01 00:00 -05:00
constexpr double january1Of2022 = 1641013200;       // 2022-01-01 00:00 -05:00
constexpr double june1Of2021 = 1622520000;          // 2021-06-01 00:00 -04:00
constexpr double july1Of2021 = 1625112000;          // 2021-07-01 00:00 -04:00
constexpr double march14 = 1710388800;              // 2024-03-14 00:00 -04:00
constexpr double march15 = 1710475200;              // 2024-03-15 00:00 -04:00
constexpr double march16 = 1710561600;              // 2024-03-16 00:00 -04:00
constexpr double february14Morning = 1707924600;    // 2024-02-14 10:30 -05:00
constexpr double march8Morning = 1709911800;        // 2024-03-08 10:30 -05:00

// Each call builds a fresh intent from the request, the given instant and the shared New York
// calendar, so two calls with equal inputs can be compared.
AISearchIntent intentOf(const QString &request, double now = fridayMorning)
{
    return AISearchIntent(request, now, *newYorkCalendar());
}

// Turns UTF-16 literals into a QStringList, so expectations can hold curly quotes and accents
// exactly as the intent stores them.
QStringList quotedList(std::initializer_list<const char16_t *> texts)
{
    QStringList list;
    for (const char16_t *text : texts)
        list.append(QString::fromUtf16(text));
    return list;
}

// Every field of the intent a request should give, at Friday morning in New York.
struct IntentCase {
    // The only field a case must give; the rest default to empty, unset or false, so a case names
    // just what its request should produce.
    const char16_t *request;
    QString contentQuery {};
    QStringList terms {};
    QStringList requiredClauses {};
    QStringList typeFilters {};
    QStringList excludedFileTypes {};
    QStringList pathTerms {};
    QStringList fileNameTerms {};
    // Bounds in seconds since 1970; every case that sets one sets both, a start and a later end,
    // e.g. february1 to march1 for last month.
    std::optional<double> dateFrom {};
    std::optional<double> dateTo {};
    bool literalBoolean = false;
    bool mailOnly = false;
    QStringList folderTerms {};
    QStringList fromTerms {};
    QStringList toTerms {};
    bool allowsTopicRewrite = false;
};

// Lets gtest name a failing case by its request instead of dumping the struct's bytes.
void PrintTo(const IntentCase &intentCase, std::ostream *out)
{
    *out << QString::fromUtf16(intentCase.request).toStdString();
}

class DesignedRequests : public ::testing::TestWithParam<IntentCase> {};

// Checks all of an intent's fields, not just the ones a case sets, so a stray filter or flag fails
// the case.
TEST_P(DesignedRequests, ReadAsDesigned)
{
    const IntentCase &expected = GetParam();
    // Each case runs at fridayMorning, so relative dates such as last month resolve against
    // 2024-03-15.
    const AISearchIntent intent = intentOf(QString::fromUtf16(expected.request));
    EXPECT_EQ(intent.contentQuery, expected.contentQuery);
    EXPECT_EQ(intent.terms, expected.terms);
    EXPECT_EQ(intent.requiredClauses, expected.requiredClauses);
    EXPECT_EQ(intent.filters.typeFilters, expected.typeFilters);
    EXPECT_EQ(intent.filters.excludedFileTypes, expected.excludedFileTypes);
    EXPECT_EQ(intent.filters.pathTerms, expected.pathTerms);
    EXPECT_EQ(intent.filters.fileNameTerms, expected.fileNameTerms);
    EXPECT_EQ(intent.filters.dateFrom, expected.dateFrom);
    EXPECT_EQ(intent.filters.dateTo, expected.dateTo);
    // No request in the table sets a root path prefix.
    EXPECT_FALSE(intent.filters.rootPathPrefix);
    // A request for mail keeps to the Email group among the files.
    const QStringList messageFileTypes {QStringLiteral("eml"), QStringLiteral("emlx"), QStringLiteral("olk15message")};
    // A mail request limits the allowed file types to the three message formats; any other request
    // leaves the list empty.
    EXPECT_EQ(intent.filters.allowedFileTypes, expected.mailOnly ? messageFileTypes : QStringList());
    EXPECT_EQ(intent.literalBoolean, expected.literalBoolean);
    EXPECT_EQ(intent.mailOnly, expected.mailOnly);
    EXPECT_EQ(intent.mailFilters.folderTerms, expected.folderTerms);
    EXPECT_EQ(intent.mailFilters.fromTerms, expected.fromTerms);
    EXPECT_EQ(intent.mailFilters.toTerms, expected.toTerms);
    // No request in the table yields subject terms, and dates go to filters even when mailOnly is
    // set, as in emails from May, so the mail filters' own dates stay unset.
    EXPECT_TRUE(intent.mailFilters.subjectTerms.isEmpty());
    EXPECT_FALSE(intent.mailFilters.dateFrom || intent.mailFilters.dateTo);
    EXPECT_EQ(intent.allowsTopicRewrite, expected.allowsTopicRewrite);
}

// Type filters hold upper-case names, so the lower-case plural pdfs in a request comes out as PDF.
const QString pdf = QStringLiteral("PDF");

// Read together, the cases show which words the intent consumes and which it keeps: type words
// (pdfs, word documents, spreadsheets) become type filters, date phrases become bounds, and
// lead-ins such as show me and about vanish. Lower-case and and or make the request
// literalBoolean, capitalised And does not; without, except and excluding turn a word or quoted
// phrase into a NOT clause, or a type into an excluded type. Mail words set mailOnly and route
// from, to and folder words into mail filters, while the same folder phrase on memos becomes a
// path term.
INSTANTIATE_TEST_SUITE_P(
    Requests, DesignedRequests,
    ::testing::Values(
        // "pdfs", "last month", "show me" and "about" are consumed; "from" is a stop word.
        IntentCase {.request = u"show me pdfs from last month about settlement",
                    .contentQuery = QStringLiteral("settlement"),
                    .terms = {QStringLiteral("settlement")},
                    .typeFilters = {pdf},
                    .dateFrom = february1,
                    .dateTo = march1,
                    .allowsTopicRewrite = true},
        IntentCase {.request = u"documents about smith and jones",
                    .contentQuery = QStringLiteral("smith AND jones"),
                    .terms = {QStringLiteral("smith"), QStringLiteral("jones")},
                    .literalBoolean = true,
                    .allowsTopicRewrite = true},
        // "near" is a word of the sentence, never the proximity operator.
        IntentCase {.request = u"contracts near the station",
                    .contentQuery = QStringLiteral("contracts AND \"near\" AND station"),
                    .terms = {QStringLiteral("contracts"), QStringLiteral("near"), QStringLiteral("station")}},
        // Upper case but no query, so read as a sentence with a name in it.
        IntentCase {.request = u"NEAR station contracts",
                    .contentQuery = QStringLiteral("\"NEAR\" AND station AND contracts"),
                    .terms = {QStringLiteral("NEAR"), QStringLiteral("station"), QStringLiteral("contracts")},
                    .requiredClauses = quotedList({u"\"NEAR\""})},
        // A curly quote inside an excluded phrase would end the phrase in the query.
        IntentCase {.request = u"contracts without \"old \u201Cdraft\"",
                    .contentQuery = QStringLiteral("contracts"),
                    .terms = {QStringLiteral("contracts")},
                    .requiredClauses = quotedList({u"NOT \"old draft\""})},
        // Only lower-case connectives are raised: this one stays a sentence.
        IntentCase {.request = u"smith And jones",
                    .contentQuery = QStringLiteral("smith AND jones"),
                    .terms = {QStringLiteral("smith"), QStringLiteral("jones")}},
        IntentCase {.request = u"smith or jones without drafts",
                    .contentQuery = QStringLiteral("smith OR jones"),
                    .terms = {QStringLiteral("smith"), QStringLiteral("jones")},
                    .requiredClauses = quotedList({u"NOT \"drafts\""}),
                    .literalBoolean = true},
        IntentCase {.request = u"engagement letter for Smith",
                    .contentQuery = QStringLiteral("engagement AND letter AND Smith"),
                    .terms = {QStringLiteral("engagement"), QStringLiteral("letter"), QStringLiteral("Smith")},
                    .requiredClauses = quotedList({u"\"Smith\""}),
                    .allowsTopicRewrite = true},
        IntentCase {.request = u"unsigned retainer agreement 2023",
                    .contentQuery = QStringLiteral("unsigned AND retainer AND agreement AND 2023"),
                    .terms = {QStringLiteral("unsigned"), QStringLiteral("retainer"), QStringLiteral("agreement"),
                              QStringLiteral("2023")},
                    .requiredClauses = quotedList({u"\"unsigned\"", u"\"2023\""})},
        IntentCase {.request = u"motion rule 3212(a)",
                    .contentQuery = QStringLiteral("\"rule 3212(a)\" AND motion"),
                    .terms = {QStringLiteral("rule 3212(a)"), QStringLiteral("motion")},
                    .requiredClauses = quotedList({u"\"rule 3212(a)\""})},
        IntentCase {.request = u"contracts excluding pdfs",
                    .contentQuery = QStringLiteral("contracts"),
                    .terms = {QStringLiteral("contracts")},
                    .excludedFileTypes = {pdf}},
        IntentCase {.request = u"contracts not pdfs",
                    .contentQuery = QStringLiteral("contracts"),
                    .terms = {QStringLiteral("contracts")},
                    .excludedFileTypes = {pdf}},
        IntentCase {.request = u"contracts without drafts",
                    .contentQuery = QStringLiteral("contracts"),
                    .terms = {QStringLiteral("contracts")},
                    .requiredClauses = quotedList({u"NOT \"drafts\""})},
        IntentCase {.request = u"leases except \u201Cfirst draft\u201D",
                    .contentQuery = QStringLiteral("leases"),
                    .terms = {QStringLiteral("leases")},
                    .requiredClauses = quotedList({u"NOT \"first draft\""})},
        IntentCase {.request = u"emails from jane about the retainer",
                    .contentQuery = QStringLiteral("retainer"),
                    .terms = {QStringLiteral("retainer")},
                    .mailOnly = true,
                    .fromTerms = {QStringLiteral("jane")},
                    .allowsTopicRewrite = true},
        // Any word after "to" is a recipient.
        IntentCase {.request = u"messages related to billing",
                    .mailOnly = true,
                    .toTerms = {QStringLiteral("billing")},
                    .allowsTopicRewrite = true},
        // The month step runs before the sender step.
        IntentCase {.request = u"emails from May",
                    .dateFrom = may1,
                    .dateTo = june1,
                    .mailOnly = true,
                    .allowsTopicRewrite = true},
        IntentCase {.request = u"emails from the court",
                    .contentQuery = QStringLiteral("court"),
                    .terms = {QStringLiteral("court")},
                    .mailOnly = true,
                    .allowsTopicRewrite = true},
        IntentCase {.request = u"from:smith to:\u201CJane Doe\u201D invoice",
                    .contentQuery = QStringLiteral("invoice"),
                    .terms = {QStringLiteral("invoice")},
                    .mailOnly = true,
                    .fromTerms = {QStringLiteral("smith")},
                    .toTerms = {QStringLiteral("Jane Doe")},
                    // "to:" holds the word to.
                    .allowsTopicRewrite = true},
        IntentCase {.request = u"messages in the folder \u201CSmith Matter\u201D",
                    .mailOnly = true,
                    .folderTerms = {QStringLiteral("Smith Matter")},
                    .allowsTopicRewrite = true},
        IntentCase {.request = u"memos in the folder \u201CSmith Matter\u201D",
                    .contentQuery = QStringLiteral("memos"),
                    .terms = {QStringLiteral("memos")},
                    .pathTerms = {QStringLiteral("Smith Matter")}},
        // An in: folder narrows a mail search too, should one run.
        IntentCase {.request = u"in:Pleadings motion",
                    .contentQuery = QStringLiteral("motion"),
                    .terms = {QStringLiteral("motion")},
                    .pathTerms = {QStringLiteral("Pleadings")},
                    .folderTerms = {QStringLiteral("Pleadings")}},
        IntentCase {.request = u"deposition titled \"Jones transcript\"",
                    .contentQuery = QStringLiteral("deposition"),
                    .terms = {QStringLiteral("deposition")},
                    .fileNameTerms = {QStringLiteral("Jones transcript")}},
        IntentCase {.request = u"word documents about the lease",
                    .contentQuery = QStringLiteral("lease"),
                    .terms = {QStringLiteral("lease")},
                    .typeFilters = {QStringLiteral("DOC"), QStringLiteral("DOCX")},
                    .allowsTopicRewrite = true},
        IntentCase {.request = u"budget spreadsheets modified in 2021",
                    .contentQuery = QStringLiteral("budget"),
                    .terms = {QStringLiteral("budget")},
                    .typeFilters = {QStringLiteral("XLSX")},
                    .dateFrom = january1Of2021,
                    .dateTo = january1Of2022},
        IntentCase {.request = u"minutes dated June 2021",
                    .contentQuery = QStringLiteral("minutes"),
                    .terms = {QStringLiteral("minutes")},
                    .dateFrom = june1Of2021,
                    .dateTo = july1Of2021},
        // The year is set first, so March stays as a term; a month name is never required.
        IntentCase {.request = u"reports from last year in March",
                    .contentQuery = QStringLiteral("reports AND March"),
                    .terms = {QStringLiteral("reports"), QStringLiteral("March")},
                    .dateFrom = january1Of2023,
                    .dateTo = january1Of2024},
        // Taking "pdf" leaves three spaces inside "last   week", which is then no week.
        IntentCase {.request = u"last pdf week",
                    .typeFilters = {pdf},
                    .dateFrom = january1Of2023,
                    .dateTo = january1Of2024},
        // A quoted phrase is never taken apart.
        IntentCase {.request = u"\"excluding pdfs\"",
                    .contentQuery = QStringLiteral("\"excluding pdfs\""),
                    .terms = {QStringLiteral("excluding pdfs")},
                    .requiredClauses = quotedList({u"\"excluding pdfs\""})},
        // Quoted stretches are not skipped when telling a Boolean request.
        IntentCase {.request = u"\"A AND B\"",
                    .contentQuery = QStringLiteral("\"A AND B\""),
                    .terms = {QStringLiteral("A AND B")},
                    .literalBoolean = true},
        IntentCase {.request = u"\u201Cblack and white\u201D photos",
                    .contentQuery = QStringLiteral("\"black and white\" AND photos"),
                    .terms = {QStringLiteral("black and white"), QStringLiteral("photos")},
                    .requiredClauses = quotedList({u"\"black and white\""})},
        IntentCase {.request = u"show me the files", .allowsTopicRewrite = true},
        IntentCase {.request = u" \t\n "}));

struct DateCase {
    const char *request;
    double now;
    std::optional<double> dateFrom;
    std::optional<double> dateTo;
};

// Prints the request with the instant as whole seconds, since the same phrase appears at several
// instants.
void PrintTo(const DateCase &dateCase, std::ostream *out)
{
    *out << dateCase.request << " at " << std::int64_t(dateCase.now);
}

class DatePhrases : public ::testing::TestWithParam<DateCase> {};

TEST_P(DatePhrases, NameCalendarIntervalsInTheCalendarsTimeZone)
{
    // Each request here is nothing but a date phrase, possibly with a lead word such as saved, in
    // or from.
    const AISearchIntent intent = intentOf(QString::fromUtf8(GetParam().request), GetParam().now);
    EXPECT_EQ(intent.filters.dateFrom, GetParam().dateFrom);
    EXPECT_EQ(intent.filters.dateTo, GetParam().dateTo);
    // The phrase must be used up entirely; leftover terms are printed on failure.
    EXPECT_TRUE(intent.terms.isEmpty()) << intent.terms.join(u',').toStdString();
}

// 23:59 in New York is already the next day in UTC.
constexpr double fridayNight = 1710561540;          // 2024-03-15 23:59 -04:00
// The day the clocks went forward lasted 23 hours.
constexpr double shortSundayNoon = 1710086400;      // 2024-03-10 12:00 -04:00
// Midnight before the change is still -05:00, so this day runs 82800 seconds to mondayAfter, and
// today at noon must give these bounds, not midnight plus 86400.
constexpr double shortSundayStart = 1710046800;     // 2024-03-10 00:00 -05:00
constexpr double mondayAfter = 1710129600;          // 2024-03-11 00:00 -04:00

// Worked through: last 7 days from fridayMorning starts at march8Morning, 601200 seconds earlier,
// that is 167 hours, because the clocks went forward inside the span; past 30 days likewise lies
// one hour short of 30 times 86400. Today at fridayNight is still March 15 in New York though UTC
// has reached March 16, so the bounds follow the calendar's zone. Last week gives the same bounds
// as last 7 days, and this month ends at april1.
INSTANTIATE_TEST_SUITE_P(
    Phrases, DatePhrases,
    ::testing::Values(DateCase {"today", fridayMorning, march15, march16},
                      DateCase {"Today", fridayNight, march15, march16},
                      DateCase {"today", shortSundayNoon, shortSundayStart, mondayAfter},
                      DateCase {"yesterday", fridayMorning, march14, march15},
                      // Calendar days keep the time of day across the change of clocks.
                      DateCase {"past 30 days", fridayMorning, february14Morning, fridayMorning},
                      DateCase {"last 7 days", fridayMorning, march8Morning, fridayMorning},
                      DateCase {"last week", fridayMorning, march8Morning, fridayMorning},
                      // February 2024 has 29 days; a month is a calendar month.
                      DateCase {"last month", fridayMorning, february1, march1},
                      DateCase {"this month", fridayMorning, march1, april1},
                      DateCase {"current month", fridayMorning, march1, april1},
                      DateCase {"last year", fridayMorning, january1Of2023, january1Of2024},
                      DateCase {"this year", fridayMorning, january1Of2024, january1Of2025},
                      DateCase {"saved 2021", fridayMorning, january1Of2021, january1Of2022},
                      DateCase {"in 2023", fridayMorning, january1Of2023, january1Of2024},
                      DateCase {"from March", fridayMorning, march1, april1},
                      DateCase {"in the may", fridayMorning, may1, june1}));

TEST(AISearchIntent, IsTheSameForTheSameRequestTimeAndCalendar)
{
    const QString request = QStringLiteral("show me pdfs from last month about Smith excluding drafts");
    EXPECT_EQ(intentOf(request), intentOf(request));
    // At april1 last month means March, so the date bounds, and with them the intent, differ.
    EXPECT_NE(intentOf(request), intentOf(request, april1));
}

TEST(AISearchIntent, CountsCanonicallyEquivalentSpellingsAsOneTerm)
{
    // The phrase and the word are the same text, one composed and one decomposed.
    const AISearchIntent intent = intentOf(QString::fromUtf16(u"\"Caf\u00E9\" Cafe\u0301 menu"));
    // The quoted composed spelling comes first and is the one kept; the decomposed bare word adds
    // no second term, and only the quoted form becomes a required clause.
    EXPECT_EQ(intent.terms, QStringList({QString::fromUtf16(u"Caf\u00E9"), QStringLiteral("menu")}));
    EXPECT_EQ(intent.requiredClauses, quotedList({u"\"Caf\u00E9\""}));
}

TEST(AISearchIntent, ReadsANulAsASpace)
{
    const QString request = QStringLiteral("lease") + QChar(u'\0') + QStringLiteral("agreement");
    // A NUL splits the words like a space rather than joining them or being kept in a term.
    EXPECT_EQ(intentOf(request).terms, QStringList({QStringLiteral("lease"), QStringLiteral("agreement")}));
}

TEST(AISearchIntent, ConstrainJoinsTheClausesTheFiltersDoNotSatisfy)
{
    const AISearchIntent intent = intentOf(QStringLiteral("Jones without draft"));
    // The NOT clause comes before the name clause in requiredClauses, and constrain keeps that
    // order.
    ASSERT_EQ(intent.requiredClauses, quotedList({u"NOT \"draft\"", u"\"Jones\""}));

    // With no filters no clause is met, so the query and each clause are parenthesised and joined
    // by AND.
    EXPECT_EQ(intent.constrain(QStringLiteral("smith"), SearchResultFilters::empty),
              QStringLiteral("(smith) AND (NOT \"draft\") AND (\"Jones\")"));

    SearchResultFilters named;
    named.fileNameTerms = {QStringLiteral("JONES"), QStringLiteral("draft")};
    // A file name term matches Jones regardless of case and meets its clause, but a name term
    // draft does not meet the negated clause, which stays.
    EXPECT_EQ(intent.constrain(QStringLiteral("smith"), named), QStringLiteral("(smith) AND (NOT \"draft\")"));

    SearchResultFilters inFolder;
    inFolder.pathTerms = {QStringLiteral("jones")};
    // A path term meets the name clause too, and an empty query adds no parentheses of its own,
    // leaving the one remaining clause.
    EXPECT_EQ(intent.constrain(QString(), inFolder), QStringLiteral("(NOT \"draft\")"));
}

// A request may open with a combining mark, which would join "(" into one character.
TEST(AISearchIntent, ConstrainKeepsItsParenthesesApartFromMarks)
{
    // The combining acute accent comes first, with nothing before it to attach to.
    const AISearchIntent intent = intentOf(QString::fromUtf16(u"\u0301smith or jones without draft"));
    ASSERT_TRUE(intent.literalBoolean);
    const QString constrained = intent.constrain(intent.contentQuery, SearchResultFilters::empty);
    // A tab stands between each parenthesis and the query, so the mark attaches to the tab rather
    // than to the parenthesis; the result must still parse.
    EXPECT_EQ(constrained, QString::fromUtf16(u"(\t\u0301smith OR jones\t) AND (NOT \"draft\")"));
    EXPECT_NO_THROW(SearchQueryParser().parse(constrained));
}

TEST(AISearchIntent, ConstrainLeavesTheQueryAloneWhenEveryClauseIsSatisfied)
{
    const AISearchIntent intent = intentOf(QStringLiteral("engagement letter for Smith"));
    SearchResultFilters named;
    named.fileNameTerms = {QStringLiteral("smith")};
    const QString query = QStringLiteral("engagement AND letter");
    // When a file name term meets the only clause, the query comes back unchanged, without
    // parentheses.
    EXPECT_EQ(intent.constrain(query, named), query);
    // With no query and no clause, constrain returns an empty string.
    EXPECT_EQ(intentOf(QStringLiteral("lease")).constrain(QString(), SearchResultFilters::empty), QString());
}

}
