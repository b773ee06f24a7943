#include "ProcessMemory.h"
#include "SearchBenchCommands.h"
#include "SearchBenchmarks.h"
#include "Store/SQLiteConnection.h"

#include <QCoreApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char *const defaultDataFolder = "/tmp/marovi-bench-data";
constexpr double memoryBudgetMegabytes = 300;

// marovi-search-bench [--data DIR] [--designed] [benchmark options]: the search benchmarks
// over the archives kept under DIR; --designed times the designed statements over the
// membership table instead of the held membership. Both are taken out before the
// benchmark library reads the rest.
int runBenchmarks(int argc, char **argv)
{
    QString dataFolder = QString::fromUtf8(defaultDataFolder);
    bool designed = false;
    std::vector<char *> rest {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--designed") == 0)
            designed = true;
        else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            dataFolder = QString::fromLocal8Bit(argv[++i]);
        else if (std::strncmp(argv[i], "--data=", 7) == 0)
            dataFolder = QString::fromLocal8Bit(argv[i] + 7);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    SearchBenchmarks::registerAll(dataFolder, designed);
    ProcessMemory::resetPeak();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double peak = double(ProcessMemory::peakResidentKilobytes()) / 1024.0;
    std::printf("Peak resident memory while searching: %.0f MB (budget %.0f MB)%s\n", peak, memoryBudgetMegabytes,
                peak > memoryBudgetMegabytes ? ", OVER BUDGET" : "");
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
    }
    return runBenchmarks(argc, argv);
}
