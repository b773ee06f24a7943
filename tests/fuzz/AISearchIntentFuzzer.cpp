#include "App/AI/AISearchIntent.h"
#include "App/AI/AISearchQueryBuilder.h"
#include "App/AI/HeuristicAISearchPlanner.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// New York, whose days may last 23 or 25 hours, so the date phrases meet their hardest
// calendar.
const icu::Calendar &calendar()
{
    static const std::unique_ptr<icu::Calendar> calendar = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::GregorianCalendar>(
            icu::TimeZone::createTimeZone(icu::UnicodeString(u"America/New_York")), status);
        if (U_FAILURE(status))
            std::abort();
        return made;
    }();
    return *calendar;
}

bool parses(const QString &query)
{
    try {
        SearchQueryParser().parse(query);
        return true;
    } catch (const SearchQueryParseError &) {
        return false;
    }
}

}

// The first four bytes, when there are four, are the moment of the request in seconds
// since 1970; the rest is the request. Reading it never fails and gives the same intent
// twice; a request that is not literal Boolean keeps to eight terms; the content query, and
// the query with the required clauses, parse whenever they are not empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::uint32_t seconds = 1710513000;
    if (size >= sizeof seconds) {
        std::memcpy(&seconds, data, sizeof seconds);
        data += sizeof seconds;
        size -= sizeof seconds;
    }
    const double now = double(seconds);
    const QString request = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const AISearchIntent intent(request, now, calendar());
    if (!(AISearchIntent(request, now, calendar()) == intent))
        std::abort();
    if (!intent.literalBoolean && intent.terms.size() > 8)
        std::abort();
    if (!intent.contentQuery.isEmpty() && !parses(intent.contentQuery))
        std::abort();
    const QString constrained = intent.constrain(intent.contentQuery, intent.filters);
    if (!constrained.isEmpty() && !parses(constrained))
        std::abort();

    const AISearchPlan plan = HeuristicAISearchPlanner::plan(request, now, calendar());
    AISearchQueryBuilder::candidateQueries(plan, request);
    AISearchQueryBuilder::rescueQueries(plan, request);
    return 0;
}
