/*
 * Turns the name text, the date menu and the ticked types, together with the sidebar filter, into
 * the SearchResultFilters record the search model applies, and names and titles the date menu's
 * cases. Name text goes through FileNameFilterTermExtractor, which prefers the query parser's
 * positive terms and falls back to a white-space split. Date bounds become seconds since 1970,
 * computed in a caller-given time zone. White space is judged one UTF-16 code unit at a time by
 * TextUtilities::isWhitespace.
 */
#include "App/Search/ResultNarrowingFilters.h"

#include "Model/FileTypeFilterNormalizer.h"
#include "Model/TextUtilities.h"
#include "Query/PositiveQueryTerms.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"

namespace {

// Every Unicode white-space character lies in the BMP, so a code unit that is half of a
// surrogate pair is never one.
bool isWhitespaceUnit(QChar unit)
{
    return TextUtilities::isWhitespace(unit.unicode());
}

// Trims both ends one code unit at a time. An all-white-space text ends with begin equal to end
// and gives an empty string.
QString trimmedWhitespace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespaceUnit(text[begin]))
        ++begin;
    while (end > begin && isWhitespaceUnit(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// The loop runs one index past the end so the last piece is flushed. A piece is kept only when
// index > start, so runs of white space give no empty pieces. For example, " a  b" gives "a" at
// index 2 and "b" at index 5, and the spaces at 0 and 3 add nothing.
QStringList splitAtWhitespace(QStringView text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype index = 0; index <= text.size(); ++index) {
        if (index < text.size() && !isWhitespaceUnit(text[index]))
            continue;
        if (index > start)
            pieces.append(text.sliced(start, index - start).toString());
        start = index + 1;
    }
    return pieces;
}

// An invalid moment gives no bound rather than a number. Milliseconds become fractional seconds,
// so 1500 ms gives 1.5.
std::optional<double> secondsSince1970(const QDateTime &moment)
{
    if (!moment.isValid())
        return std::nullopt;
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

}

const QList<ResultDateFilter> &ResultDateFilters::allCases()
{
    static const QList<ResultDateFilter> cases {ResultDateFilter::anyTime, ResultDateFilter::today,
                                                ResultDateFilter::last7Days, ResultDateFilter::last30Days,
                                                ResultDateFilter::thisYear};
    return cases;
}

QString ResultDateFilters::value(ResultDateFilter filter)
{
    switch (filter) {
    case ResultDateFilter::anyTime:
        return QStringLiteral("anyTime");
    case ResultDateFilter::today:
        return QStringLiteral("today");
    case ResultDateFilter::last7Days:
        return QStringLiteral("last7Days");
    case ResultDateFilter::last30Days:
        return QStringLiteral("last30Days");
    case ResultDateFilter::thisYear:
        return QStringLiteral("thisYear");
    }
    // Reached only for a value outside the enumerators. The empty text it returns matches no case
    // in fromValue.
    return {};
}

std::optional<ResultDateFilter> ResultDateFilters::fromValue(const QString &text)
{
    // fromValue inverts value by a linear search of allCases, so a case missing from that list can
    // never be read back.
    for (const ResultDateFilter filter : allCases()) {
        if (value(filter) == text)
            return filter;
    }
    return std::nullopt;
}

QString ResultDateFilters::title(ResultDateFilter filter)
{
    switch (filter) {
    case ResultDateFilter::anyTime:
        return QStringLiteral("Any Date");
    case ResultDateFilter::today:
        return QStringLiteral("Today");
    case ResultDateFilter::last7Days:
        return QStringLiteral("Last 7 Days");
    case ResultDateFilter::last30Days:
        return QStringLiteral("Last 30 Days");
    case ResultDateFilter::thisYear:
        return QStringLiteral("This Year");
    }
    return {};
}

QStringList FileNameFilterTermExtractor::terms(const QString &text)
{
    // Trimming here lets callers pass untrimmed text. An empty or all-white-space text gives no
    // terms without calling the parser.
    const QString trimmed = trimmedWhitespace(text);
    if (trimmed.isEmpty())
        return {};
    try {
        const QueryNode parsed = SearchQueryParser().parse(trimmed);
        QStringList terms;
        for (const QString &term : positiveQueryTerms(parsed)) {
            QString kept = trimmedWhitespace(term);
            if (!kept.isEmpty())
                terms.append(std::move(kept));
        }
        // A parse that yields no non-empty positive term also falls through to the plain split of
        // the whole trimmed text.
        if (!terms.isEmpty())
            return terms;
    } catch (const SearchQueryParseError &) {
        // A name filter is not a query a person has to get right: an unbalanced quote
        // mark or parenthesis falls back to the plain split below.
    }
    return splitAtWhitespace(trimmed);
}

SearchResultFilters ResultNarrowingFilters::searchFilters(const SidebarFilter &sidebarFilter, const QDateTime &now,
                                                          const QTimeZone &zone) const
{
    SearchResultFilters filters;
    // nameText is kept exactly as typed, so it is trimmed before its terms are extracted.
    filters.fileNameTerms = FileNameFilterTermExtractor::terms(trimmedWhitespace(nameText));

    // Every calendar boundary below comes from the date as seen in zone, not in now's own time
    // zone.
    const QDateTime local = now.toTimeZone(zone);
    switch (dateFilter) {
    case ResultDateFilter::anyTime:
        break;
    case ResultDateFilter::today: {
        // Calendar days, not 86,400 seconds: the next day starts at its own first instant.
        const QDate day = local.date();
        filters.dateFrom = secondsSince1970(day.startOfDay(zone));
        filters.dateTo = secondsSince1970(day.addDays(1).startOfDay(zone));
        break;
    }
    case ResultDateFilter::last7Days:
        // A rolling window from the same local time of day seven days back. No upper bound is set.
        filters.dateFrom = secondsSince1970(local.addDays(-7));
        break;
    case ResultDateFilter::last30Days:
        filters.dateFrom = secondsSince1970(local.addDays(-30));
        break;
    case ResultDateFilter::thisYear: {
        const int year = local.date().year();
        // A local date in year Y gives a lower bound at the start of 1 January of Y and an upper
        // bound at the start of 1 January of Y + 1, both in zone.
        filters.dateFrom = secondsSince1970(QDate(year, 1, 1).startOfDay(zone));
        filters.dateTo = secondsSince1970(QDate(year + 1, 1, 1).startOfDay(zone));
        break;
    }
    }

    // Normalized the same way isActive does, so both judge the same list of types.
    filters.typeFilters = FileTypeFilterNormalizer::canonicalTypes(typeFilters);
    filters.rootPathPrefix = sidebarFilter.rootPath();
    filters.allowedFileTypes = sidebarFilter.allowedFileTypes();
    return filters;
}

bool ResultNarrowingFilters::isActive() const
{
    // Runs the same trimming and extraction as searchFilters. A name of only white space, or types
    // that normalize to nothing, therefore counts as inactive.
    return !FileNameFilterTermExtractor::terms(trimmedWhitespace(nameText)).isEmpty()
        || dateFilter != ResultDateFilter::anyTime || !FileTypeFilterNormalizer::canonicalTypes(typeFilters).isEmpty();
}
