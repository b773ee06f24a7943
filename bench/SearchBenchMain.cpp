#include "ProcessMemory.h"
#include "SearchBenchCommands.h"
#include "SearchBenchCorpus.h"
#include "SearchBenchRareWords.h"
#include "SearchBenchRealQueries.h"
#include "SearchBenchmarks.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/UserInitiatedExecutor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

const char *const defaultDataFolder = "/tmp/marovi-bench-data";
constexpr double memoryBudgetMegabytes = 300;

// Runs the registered benchmarks and reports the peak memory of the searches.
void runRegistered()
{
    ProcessMemory::resetPeak();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double peak = double(ProcessMemory::peakResidentKilobytes()) / 1024.0;
    std::printf("Peak resident memory while searching: %.0f MB (budget %.0f MB)%s\n", peak, memoryBudgetMegabytes,
                peak > memoryBudgetMegabytes ? ", OVER BUDGET" : "");
}

// Takes `name` VALUE or `name`=VALUE at argv[i], moving i past what it took.
bool takeValue(int argc, char **argv, int &i, const char *name, const char *&value)
{
    const size_t length = std::strlen(name);
    if (std::strcmp(argv[i], name) == 0 && i + 1 < argc) {
        value = argv[++i];
        return true;
    }
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
        value = argv[i] + length + 1;
        return true;
    }
    return false;
}

struct FirstSearch {
    double openingMs = 0;
    // From the moment the person's search is asked for to its answer.
    double searchMs = 0;
};

// The first search of a store as the application meets it: the store opens, its read-ahead
// starts on the pool of work a person waits on, as the search model starts it, and the
// person's search is asked for `typingAfter` later; without the read-ahead, the search alone.
FirstSearch firstSearchAfterStart(const QString &path, bool designed, const SearchBenchQueries::PreparedSearch &search,
                                  bool readAhead, std::chrono::milliseconds typingAfter,
                                  std::unique_ptr<SQLiteIndexStore> &store)
{
    FirstSearch figures;
    figures.openingMs = SearchBenchmarks::millisecondsOf([&] { store = std::make_unique<SQLiteIndexStore>(path, true); });
    store->setSearchesAsDesigned(designed);
    std::latch prepared(readAhead ? 1 : 0);
    if (readAhead) {
        SQLiteIndexStore *opened = store.get();
        UserInitiatedExecutor::shared().enqueue([opened, &prepared] {
            try {
                opened->prepareSearches();
            } catch (const std::exception &error) {
                std::fprintf(stderr, "The read-ahead failed: %s\n", error.what());
            }
            prepared.count_down();
        });
    }
    std::this_thread::sleep_for(typingAfter);
    figures.searchMs = SearchBenchmarks::millisecondsOf([&] { SearchBenchQueries::runSearch(*store, search, 200); });
    prepared.wait();
    return figures;
}

// The kinds of query drawn from the index in the data folder, timed after the process's
// first searches, which are timed alone.
int runReal(const QString &dataFolder, bool designed, unsigned long long seed, int perKind)
{
    const QString path = SearchBenchCorpus::databasePath(dataFolder);
    if (dataFolder.isEmpty() || !QFileInfo::exists(path)) {
        std::fprintf(stderr, "usage: marovi-search-bench real --data DIR [--seed N] [--queries N] [benchmark "
                             "options], where DIR is a data folder that marovi-index made\n");
        return 2;
    }
    try {
        const std::vector<SearchBenchmarks::QueryKind> kinds = SearchBenchRealQueries::drawKinds(path, seed, perKind);
        if (kinds.empty()) {
            std::fprintf(stderr, "The index holds no text to draw queries from.\n");
            return 1;
        }
        // The texts read for the draw go back to the system, so that the memory reported is
        // the searches' own.
        malloc_trim(0);
        // Each on a store of its own, so that each reads the facts afresh.
        const SearchBenchQueries::PreparedSearch &firstSearch = kinds.front().searches.front();
        std::unique_ptr<SQLiteIndexStore> store;
        const FirstSearch atOnce = firstSearchAfterStart(path, designed, firstSearch, true, {}, store);
        const FirstSearch aSecondLater
            = firstSearchAfterStart(path, designed, firstSearch, true, std::chrono::seconds(1), store);
        const FirstSearch unprepared = firstSearchAfterStart(path, designed, firstSearch, false, {}, store);
        std::printf("First search after the store opens, for %s: %.1f ms typed at once (the store opened in %.1f ms "
                    "before it, and its read-ahead started), %.1f ms typed 1 s after it opened, %.1f ms without the "
                    "read-ahead\n",
                    qPrintable(kinds.front().texts.front()), atOnce.searchMs, atOnce.openingMs, aSecondLater.searchMs,
                    unprepared.searchMs);
        std::fflush(stdout);
        SearchBenchmarks::registerKinds(QStringLiteral("real"), [&store]() -> SQLiteIndexStore & { return *store; },
                                        kinds);
        runRegistered();
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// marovi-search-bench [--data DIR] [--designed] [benchmark options]: the search benchmarks
// over the archives kept under DIR; --designed times the designed statements over the
// membership table instead of the held membership.
// marovi-search-bench real --data DIR [--seed N] [--queries N] [benchmark options]: the
// same kinds of query with words drawn from the index in DIR, which marovi-index made,
// after the first search of the process on its own.
// The options are taken out before the benchmark library reads the rest.
int runBenchmarks(int argc, char **argv, bool real)
{
    QString dataFolder = real ? QString() : QString::fromUtf8(defaultDataFolder);
    bool designed = false;
    unsigned long long seed = 1;
    int perKind = 10;
    std::vector<char *> rest {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const char *value = nullptr;
        if (std::strcmp(argv[i], "--designed") == 0)
            designed = true;
        else if (takeValue(argc, argv, i, "--data", value))
            dataFolder = QString::fromLocal8Bit(value);
        else if (real && takeValue(argc, argv, i, "--seed", value))
            seed = std::strtoull(value, nullptr, 10);
        else if (real && takeValue(argc, argv, i, "--queries", value))
            perKind = std::max(1, std::atoi(value));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    if (real)
        return runReal(dataFolder, designed, seed, perKind);
    SearchBenchmarks::registerAll(dataFolder, designed);
    runRegistered();
    return 0;
}

}

int main(int argc, char **argv)
{
    SQLiteConnection::configureLibrary();
    QCoreApplication app(argc, argv);
    if (argc >= 2) {
        const QStringList arguments = QCoreApplication::arguments().mid(2);
        if (std::strcmp(argv[1], "generate") == 0)
            return SearchBenchCommands::generate(arguments);
        if (std::strcmp(argv[1], "query") == 0)
            return SearchBenchCommands::query(arguments);
        if (std::strcmp(argv[1], "write-figures") == 0)
            return SearchBenchCommands::writeFigures(arguments);
        if (std::strcmp(argv[1], "messages") == 0)
            return SearchBenchCommands::messages(arguments);
        if (std::strcmp(argv[1], "model-figures") == 0)
            return SearchBenchCommands::modelFigures(arguments);
        if (std::strcmp(argv[1], "open") == 0)
            return SearchBenchCommands::open(arguments);
        if (std::strcmp(argv[1], "rare-words") == 0)
            return SearchBenchCommands::rareWords(arguments);
        if (std::strcmp(argv[1], "real") == 0)
            return runBenchmarks(argc - 1, argv + 1, true);
    }
    return runBenchmarks(argc, argv, false);
}
