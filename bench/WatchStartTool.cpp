// marovi-watch-start: how long the main thread stalls while file watching starts on a big
// folder tree, the first start after a person adds a folder or the whole computer.
//
//   marovi-watch-start [--on-main-thread] ROOT
//
// Builds the real index coordinator over a fresh store in a temporary folder, stores ROOT
// as an indexed folder and starts watching it, while a 10 ms timer on the main thread
// notes how late each of its ticks fires. It prints one JSON line: the time until ROOT is
// watched, the folders' walk time, and the timer's lateness (p50, p99, max) over that time.
// --on-main-thread starts the monitor itself on the main thread, as watching started
// before the walk moved to a thread of its own: the figure to compare with.

#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Indexing/FSEventMonitor.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/IndexRoot.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

constexpr int tickInterval = 10;

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = size_t(std::ceil(p / 100.0 * double(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

}

int main(int argc, char **argv)
{
    qputenv("VELTORA_TESTING", "1");
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool onMainThread = arguments.removeAll(QStringLiteral("--on-main-thread")) > 0;
    if (arguments.size() != 1) {
        std::cerr << "usage: marovi-watch-start [--on-main-thread] ROOT\n";
        return 2;
    }
    const QString rootPath = arguments.front();

    QTemporaryDir data;
    AppPreferences preferences(data.filePath(QStringLiteral("settings.json")));
    auto store = std::make_shared<SQLiteIndexStore>(data.filePath(QStringLiteral("veltora.sqlite3")), false);
    IndexRoot root;
    root.id = QUuid::createUuid();
    root.path = rootPath;
    root.mode = IndexingMode::folder;
    // A stored event id: the folder counts as scanned, so nothing but the watching starts.
    root.lastEventID = 1;
    store->upsertRoot(root);
    DebugConsole console(nullptr, preferences);
    IndexCoordinator coordinator(store, ExtractionRegistry(std::vector<AnyDocumentExtractor> {}),
                                 ExtractionRegistry(std::vector<AnyDocumentExtractor> {}), &console, preferences);

    if (!onMainThread)
        QCoro::waitFor(coordinator.refreshRoots());

    std::vector<double> lateness;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        lateness.push_back(std::max(0.0, double(sinceTick.nsecsElapsed()) / 1e6 - tickInterval));
        sinceTick.restart();
    });

    QElapsedTimer elapsed;
    double walkMilliseconds = 0;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            elapsed.start();
            if (onMainThread) {
                coordinator.eventMonitor().start({FSEventRoot {rootPath, 1, {}}}, [](const QList<MonitoredFSEvent> &) {});
            } else {
                coordinator.restartMonitoring();
            }
        });
    });
    sinceTick.start();
    ticker.start(tickInterval);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!elapsed.isValid() || coordinator.isStartingMonitoring() || !coordinator.eventMonitor().watches(rootPath))
            return;
        walkMilliseconds = double(elapsed.nsecsElapsed()) / 1e6;
        poll.stop();
        // A few more ticks after the end, so a stall at the very end is counted too.
        QTimer::singleShot(200, &application, &QCoreApplication::quit);
    });
    poll.start(5);
    application.exec();
    ticker.stop();
    coordinator.eventMonitor().stop();

    const nlohmann::json figures = {{"root", rootPath.toStdString()},
                                    {"onMainThread", onMainThread},
                                    {"watchedAfterMs", walkMilliseconds},
                                    {"latenessP50Ms", percentile(lateness, 50)},
                                    {"latenessP99Ms", percentile(lateness, 99)},
                                    {"latenessMaxMs", percentile(lateness, 100)},
                                    {"ticks", lateness.size()}};
    std::cout << figures.dump() << std::endl;
    return 0;
}
