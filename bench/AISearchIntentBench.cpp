#include "App/AI/AISearchIntent.h"
#include "App/AI/HeuristicAISearchPlanner.h"
#include "App/AI/UserCalendar.h"
#include "Support/WallClock.h"

#include <benchmark/benchmark.h>

#include <unicode/calendar.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

// A request is read again on every search after the AI debounce, and again by each stage
// of the search; the budget is 1 ms at the 99th percentile for one reading.
constexpr int generatedRequests = 1000;

// The examples the parser was designed around, one of each kind of narrowing.
QStringList designedRequests()
{
    return {
        QStringLiteral("show me pdfs from last month about settlement"),
        QStringLiteral("documents about smith and jones"),
        QStringLiteral("smith And jones"),
        QStringLiteral("contracts excluding pdfs"),
        QStringLiteral("contracts not pdfs"),
        QStringLiteral("contracts without drafts"),
        QStringLiteral("engagement letter for Smith"),
        QStringLiteral("unsigned retainer agreement 2023"),
        QStringLiteral("motion rule 3212(a)"),
        QStringLiteral("emails from jane about the retainer"),
        QStringLiteral("messages related to billing"),
        QStringLiteral("emails from May"),
        QStringLiteral("emails from the court"),
        QString::fromUtf8("messages in the folder \u201CSmith Matter\u201D"),
        QStringLiteral("reports from last year in March"),
        QStringLiteral("past 30 days"),
        QStringLiteral("last pdf week"),
        QStringLiteral("\"excluding pdfs\""),
        QStringLiteral("\"A AND B\""),
        QStringLiteral("contracts near the station"),
    };
}

// Requests put together from the phrases the parser looks for, in a fixed random order, so
// that every step finds something to do in some of them.
QStringList generated(int count)
{
    const QStringList openings {QString(), QStringLiteral("find"), QStringLiteral("show me all"),
                                QStringLiteral("please locate my"), QStringLiteral("search")};
    const QStringList kinds {QString(), QStringLiteral("pdfs"), QStringLiteral("word documents"),
                             QStringLiteral("spreadsheets"), QStringLiteral("emails"), QStringLiteral("presentations")};
    const QStringList topics {QStringLiteral("lease renewal"), QStringLiteral("settlement agreement for Smith"),
                              QStringLiteral("landlord refused to fix heater"), QStringLiteral("motion rule 3212(a)"),
                              QStringLiteral("unpaid invoice 4471"), QStringLiteral("\"breach of contract\" damages"),
                              QString::fromUtf8("M\u00FCller deposition"), QStringLiteral("smith and jones")};
    const QStringList narrowings {QString(), QStringLiteral("from last month"), QStringLiteral("last 7 days"),
                                  QStringLiteral("in March 2023"), QStringLiteral("modified in 2021"),
                                  QStringLiteral("excluding drafts"), QStringLiteral("without \"final notice\""),
                                  QStringLiteral("in the folder \"Clients/Smith\""),
                                  QStringLiteral("named \"lease\""), QStringLiteral("from anna@example.com"),
                                  QStringLiteral("excluding pdfs")};
    std::mt19937 random(20240216);
    const auto pick = [&random](const QStringList &list) {
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    };
    QStringList requests;
    for (int index = 0; index < count; ++index) {
        const QStringList parts {pick(openings), pick(kinds), QStringLiteral("about"), pick(topics),
                                 pick(narrowings), pick(narrowings)};
        requests.append(parts.join(QLatin1Char(' ')).simplified());
    }
    return requests;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5))];
}

// Each iteration reads every request once, timing each reading; the counters give the
// spread of single readings in microseconds over all iterations.
template<typename Read>
void timeEachRequest(benchmark::State &state, Read read)
{
    const QStringList requests = designedRequests() + generated(generatedRequests);
    std::vector<double> microseconds;
    for (auto _ : state) {
        for (const QString &request : requests) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(read(request));
            microseconds.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.SetItemsProcessed(qint64(microseconds.size()));
    state.counters["p50_us"] = percentile(microseconds, 0.5);
    state.counters["p99_us"] = percentile(microseconds, 0.99);
    state.counters["max_us"] = percentile(microseconds, 1.0);
}

void readRequestIntent(benchmark::State &state)
{
    const std::unique_ptr<icu::Calendar> calendar = userCalendar();
    const double now = wallClockSeconds();
    timeEachRequest(state, [&](const QString &request) { return AISearchIntent(request, now, *calendar); });
}
BENCHMARK(readRequestIntent)->Unit(benchmark::kMillisecond);

// The whole rules plan, as the first stage of every AI search makes it.
void planRequestByRules(benchmark::State &state)
{
    timeEachRequest(state,
                    [](const QString &request) { return HeuristicAISearchPlanner::plan(request, wallClockSeconds()); });
}
BENCHMARK(planRequestByRules)->Unit(benchmark::kMillisecond);

}
