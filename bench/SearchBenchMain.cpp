#include "ProcessMemory.h"
#include "SearchBenchCommands.h"
#include "SearchBenchCorpus.h"
#include "SearchBenchRareWords.h"
#include "SearchBenchRealQueries.h"
#include "SearchBenchmarks.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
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

// The kinds of query drawn from the index in the data folder, timed after the process's
// first search, which is timed alone.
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
        std::unique_ptr<SQLiteIndexStore> store;
        const double opening = SearchBenchmarks::millisecondsOf(
            [&] { store = std::make_unique<SQLiteIndexStore>(path, true); });
        store->setSearchesAsDesigned(designed);
        const double first = SearchBenchmarks::millisecondsOf([&] {
            SearchBenchQueries::runSearch(*store, kinds.front().searches.front(), 200);
        });
        std::printf("First search of the process: %.1f ms for %s (the store opened in %.1f ms before it)\n", first,
                    qPrintable(kinds.front().texts.front()), opening);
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
        if (std::strcmp(argv[1], "model-figures") == 0)
            return SearchBenchCommands::modelFigures(arguments);
        if (std::strcmp(argv[1], "rare-words") == 0)
            return SearchBenchCommands::rareWords(arguments);
        if (std::strcmp(argv[1], "real") == 0)
            return runBenchmarks(argc - 1, argv + 1, true);
    }
    return runBenchmarks(argc, argv, false);
}
