#include "SearchBenchmarks.h"

#include "ProcessMemory.h"
#include "SearchBenchCorpus.h"
#include "SearchBenchQueries.h"
#include "Store/SQLiteIndexStore.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace SearchBenchmarks {

namespace {

using SearchBenchQueries::PreparedSearch;

constexpr int storeSizes[] = {10'000, 100'000};
// Each query is timed this many times per benchmark, never twice in a row, so every
// first visit evaluates its full-text query afresh.
constexpr int rounds = 3;
constexpr qint64 pageSize = 200;

// Opens the archive read-only, as the search connection does, generating it first when
// the folder holds none.
SQLiteIndexStore &searchStore(const QString &dataFolder, int documents, bool designed)
{
    static std::map<int, std::unique_ptr<SQLiteIndexStore>> stores;
    std::unique_ptr<SQLiteIndexStore> &store = stores[documents];
    if (store)
        return *store;

    const QString folder = storeFolder(dataFolder, documents);
    if (!QFileInfo::exists(SearchBenchCorpus::databasePath(folder))) {
        std::fprintf(stderr, "Generating %d documents in %s...\n", documents, qPrintable(folder));
        const SearchBenchCorpus::GenerationReport report
            = SearchBenchCorpus::generate(folder, documents, [documents](int written) {
                  if (written % 10'000 == 0)
                      std::fprintf(stderr, "  %d of %d\n", written, documents);
              });
        std::fprintf(stderr, "Generated %d documents in %.0f s: %.0f documents/s, %.1f MB/s of text.\n",
                     report.documents, report.seconds, report.documents / report.seconds,
                     double(report.textBytes) / 1e6 / report.seconds);
        // Generation is not what these benchmarks measure.
        ProcessMemory::resetPeak();
    }
    auto opened = std::make_unique<SQLiteIndexStore>(SearchBenchCorpus::databasePath(folder), true);
    const qint64 stored = opened->indexedDocumentCount() + opened->failedDocumentCount();
    if (stored != documents)
        throw std::runtime_error(QStringLiteral("%1 holds %2 documents instead of %3; remove it to generate it again.")
                                     .arg(folder)
                                     .arg(stored)
                                     .arg(documents)
                                     .toStdString());
    opened->setSearchesAsDesigned(designed);
    store = std::move(opened);
    return *store;
}

// Nearest rank: the smallest sample that at least p percent of the samples do not exceed.
double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

struct Samples {
    std::vector<double> firstVisits;
    std::vector<double> secondPages;
    std::vector<double> matches;

    void append(const Samples &other)
    {
        firstVisits.insert(firstVisits.end(), other.firstVisits.begin(), other.firstVisits.end());
        secondPages.insert(secondPages.end(), other.secondPages.begin(), other.secondPages.end());
        matches.insert(matches.end(), other.matches.begin(), other.matches.end());
    }
};

// Every kind's samples of one store, by its label, for the overall figures.
std::map<QString, Samples> &samplesSoFar()
{
    static std::map<QString, Samples> samples;
    return samples;
}

void report(benchmark::State &state, const Samples &samples)
{
    if (samples.firstVisits.empty())
        return;
    state.counters["p50_ms"] = percentile(samples.firstVisits, 50);
    state.counters["p99_ms"] = percentile(samples.firstVisits, 99);
    state.counters["max_ms"] = percentile(samples.firstVisits, 100);
    state.counters["page2_p50_ms"] = percentile(samples.secondPages, 50);
    state.counters["page2_p99_ms"] = percentile(samples.secondPages, 99);
    state.counters["page2_max_ms"] = percentile(samples.secondPages, 100);
    state.counters["median_matches"] = percentile(samples.matches, 50);
    state.counters["searches"] = double(samples.firstVisits.size());
    state.counters["peak_rss_MB"] = double(ProcessMemory::peakResidentKilobytes()) / 1024.0;
}

// Each query of the kind as a person meets it: a first visit, the first page of 200 with
// snippets in relevance order while the query's membership is filled afresh, then the
// second page, for which the search model asks again for the whole list, now 400 rows,
// over the membership just filled. Each iteration takes every query of the kind once, and
// a query never follows itself, so every first visit is a fresh one. The time reported is
// the mean first visit.
void searchKind(benchmark::State &state, SQLiteIndexStore &store, const std::vector<PreparedSearch> &searches,
                const QString &label)
{
    Samples samples;
    for (auto _ : state) {
        double firstVisits = 0;
        for (const PreparedSearch &search : searches) {
            const double first = millisecondsOf([&] {
                const BooleanSearchBundle bundle = SearchBenchQueries::runSearch(store, search, pageSize);
                samples.matches.push_back(double(bundle.total));
                benchmark::DoNotOptimize(bundle);
            });
            samples.firstVisits.push_back(first);
            firstVisits += first;
            samples.secondPages.push_back(millisecondsOf(
                [&] { benchmark::DoNotOptimize(SearchBenchQueries::runSearch(store, search, 2 * pageSize)); }));
        }
        state.SetIterationTime(firstVisits / 1000.0 / double(searches.size()));
    }
    report(state, samples);
    samplesSoFar()[label].append(samples);
}

// The figures over every query timed on the store so far; runs no search itself.
void overall(benchmark::State &state, const QString &label)
{
    const Samples &samples = samplesSoFar()[label];
    double mean = 0;
    for (double sample : samples.firstVisits)
        mean += sample / double(samples.firstVisits.size());
    for (auto _ : state)
        state.SetIterationTime(mean / 1000.0);
    report(state, samples);
}

// The bench queries by kind, in the order of their first query.
std::vector<QueryKind> benchQueryKinds()
{
    std::vector<QueryKind> kinds;
    for (const SearchBenchQueries::BenchQuery &query : SearchBenchQueries::benchQueries()) {
        if (kinds.empty() || kinds.back().name != query.kind)
            kinds.push_back({query.kind, {}, {}});
        kinds.back().searches.push_back(*SearchBenchQueries::prepareSearch(query.text));
        kinds.back().texts.append(query.text);
    }
    return kinds;
}

} // namespace

double millisecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

QString storeFolder(const QString &dataFolder, int documents)
{
    return QDir(dataFolder).filePath(QStringLiteral("docs-%1").arg(documents));
}

void registerAll(const QString &dataFolder, bool designed)
{
    for (const int documents : storeSizes) {
        registerKinds(
            QString::number(documents),
            [dataFolder, documents, designed]() -> SQLiteIndexStore & {
                return searchStore(dataFolder, documents, designed);
            },
            benchQueryKinds());
    }
}

void registerKinds(const QString &label, const std::function<SQLiteIndexStore &()> &store,
                   const std::vector<QueryKind> &kinds)
{
    for (const QueryKind &kind : kinds) {
        const std::string name = QStringLiteral("search/%1/%2").arg(label, kind.name).toStdString();
        benchmark::RegisterBenchmark(name.c_str(),
                                     [store, searches = kind.searches, label](benchmark::State &state) {
                                         try {
                                             searchKind(state, store(), searches, label);
                                         } catch (const std::exception &error) {
                                             state.SkipWithError(error.what());
                                         }
                                     })
            ->UseManualTime()
            ->Iterations(rounds)
            ->Unit(benchmark::kMillisecond);
    }
    const std::string name = QStringLiteral("search/%1/overall").arg(label).toStdString();
    benchmark::RegisterBenchmark(name.c_str(), [label](benchmark::State &state) { overall(state, label); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}
