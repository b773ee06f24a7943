// The application's side of deep OCR in a process of its own, for the tests that kill it:
// one pass of the real deep-OCR queue over the index, with the real extraction worker.
//
//   deep-ocr-drain-process DATABASE CHECKPOINT_ROOT WORKER SYSFS
//
// Prints "updated" each time the queue reports that a document's stored text changed,
// after the store confirmed the write, then the console's lines and "finished" at the end
// of the pass. The system state is read from the fake sysfs tree SYSFS, so the machine's
// power profile cannot defer the work.

#include "Indexing/DeepOCRQueue.h"
#include "Indexing/DuplicateFileIndex.h"
#include "Model/AppPreferences.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/DebugConsole.h"
#include "Support/DebugLogEntry.h"
#include "Support/DebugLogLevel.h"
#include "Support/LowPowerModeReader.h"
#include "Support/ThermalStateReader.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

QCoro::Task<void> drainOnce(DeepOCRQueue *queue, DebugConsole *console)
{
    queue->startDrainingIfNeeded();
    while (const std::optional<TaskHandle<>> task = queue->drainTask())
        co_await task->join();
    queue->cancelDrain();
    QTextStream out(stdout);
    for (const DebugLogEntry &entry : console->entries())
        out << toString(entry.level) << ' ' << entry.message << Qt::endl;
    out << "finished" << Qt::endl;
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fputs("usage: deep-ocr-drain-process DATABASE CHECKPOINT_ROOT WORKER SYSFS\n", stderr);
        return 2;
    }
    const QString &sysfs = arguments.at(4);
    BackgroundWorkPolicy::setSystemStateReaders(
        LowPowerModeReader(sysfs, [] { return std::optional<QString>(); }), ThermalStateReader(sysfs));

    auto store = std::make_shared<SQLiteIndexStore>(arguments.at(1), false);
    AppPreferences preferences(QFileInfo(arguments.at(1)).dir().filePath(QStringLiteral("settings.json")));
    DebugConsole console(nullptr, preferences);
    DeepOCRQueue::Environment environment;
    environment.checkpointRoot = arguments.at(2);
    environment.workerExecutable = arguments.at(3);
    DeepOCRQueue queue(
        store, QPointer<DebugConsole>(&console), [] { return false; }, [] { return std::nullopt; }, std::nullopt,
        [](const QString &) { return false; }, std::chrono::seconds(5), nullptr, environment);
    queue.onDocumentUpdated = [] { QTextStream(stdout) << "updated" << Qt::endl; };

    drainOnce(&queue, &console);
    const int status = app.exec();
    BlockingIOExecutor::shutdownShared();
    BackgroundWorkPolicy::resetSystemStateReaders();
    return status;
}
