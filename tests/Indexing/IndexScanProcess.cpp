// The application's indexing in a process of its own, for the tests that kill it: the real
// index coordinator, store and extraction workers index one folder into a data folder as
// a launch of the application would (the first launch adds the folder, a later one carries
// on from what the data folder holds). Once no scan runs or waits, the process prints
// "finished" and ends. Deep OCR never starts: what it does after a kill is tested apart.
//
//   index-scan-process DATA_FOLDER ROOT
//
// It is built beside the extraction worker, where the coordinator's launcher finds it.

#include "Extractors/ExtractionRegistry.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/DebugConsole.h"
#include "Support/SleepFor.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

QCoro::Task<void> indexOnce(IndexCoordinator *coordinator, QString root)
{
    co_await coordinator->load();
    if (coordinator->roots().isEmpty())
        co_await coordinator->addRoot(root, IndexingMode::folder);
    while (coordinator->hasScanTask() || coordinator->queuedFullScanReason()
           || !coordinator->pendingIncrementalChanges().empty())
        co_await sleepFor(std::chrono::milliseconds(50));
    co_await coordinator->shutdown();
    QTextStream(stdout) << "finished" << Qt::endl;
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: index-scan-process DATA_FOLDER ROOT\n", stderr);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // The data folder is fixed before anything asks where it is; the workers inherit it.
    qputenv("VELTORA_DATA_DIR", QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toUtf8());

    QCoreApplication app(argc, argv);
    QDir().mkpath(AppPaths::dataDirectory());
    auto store = std::make_shared<SQLiteIndexStore>(AppPaths::databaseURL(), false);
    AppPreferences preferences(QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("settings.json")));
    DebugConsole console(nullptr, preferences);
    const ExtractionRegistry registry = StandardExtractionRegistry::make(true);
    IndexCoordinator coordinator(store, registry, registry, &console, preferences, std::nullopt, {}, nullptr,
                                 [] { return true; });

    indexOnce(&coordinator, QDir(app.arguments().at(2)).absolutePath());
    const int status = app.exec();
    // Work that nobody awaits, such as the health refresh that ends a deep-OCR pass, ends
    // before the process does: a delivered outcome may queue the next job.
    for (int round = 0; round < 20; ++round) {
        BlockingIOExecutor::shutdownShared();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return status;
}
