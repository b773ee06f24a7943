// How late the main thread answers while a person types into the search field during a full
// scan: the application's composition root and main window content over a fresh data folder,
// a location added (its scan runs in worker processes), then 20 characters typed 150 ms
// apart while a 10 ms timer notes how late each of its ticks comes.
//
//   marovi-typing-bench --data DIR ROOT
//
// DIR must be a new or empty folder; ROOT is the tree indexed (never written to). Run it in
// Release under Xvfb (or QT_QPA_PLATFORM=offscreen) on a quiet machine. Every event the main
// thread took longer than 16 ms to dispatch while typing is listed with its receiver and the
// thread's own processor time in it, so a stall names its source and tells work from waiting.
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Shell/ContentView.h"
#include "App/Shell/WindowContent.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Search/SearchFieldView.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Model/FileTypePreferences.h"
#include "Store/SQLiteIndexStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct SlowEvent {
    double startSeconds; // CLOCK_MONOTONIC, to match against a profiler's samples
    double milliseconds;
    // The main thread's own processor time in that dispatch: far below the wall time, the
    // thread waited (a lock, the disk, or a machine too busy to run it).
    double cpuMilliseconds;
    QByteArray receiver;
    int type;
};

// Times the dispatch of every event delivered on the main thread while `watching` is set.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!watching || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const int type = event->type();
        QByteArray name = receiver->metaObject()->className();
        if (!receiver->objectName().isEmpty())
            name += " \"" + receiver->objectName().toUtf8() + '"';
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        timespec cpuStart{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        QElapsedTimer timer;
        timer.start();
        ++depth;
        const bool handled = QApplication::notify(receiver, event);
        --depth;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (ms > 16.0 && depth == 0) {
            timespec cpuEnd{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
            const double cpuMs = double(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3
                + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6;
            slow.push_back({double(start.tv_sec) + double(start.tv_nsec) / 1e9, ms, cpuMs, name, type});
        }
        return handled;
    }

    bool watching = false;
    int depth = 0;
    std::vector<SlowEvent> slow;
};

// Runs the event loop for ms, as the application's own runs: QTest::qWait sleeps 10 ms at a
// time between its rounds of events, which alone would make the timer up to 10 ms late.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    TimedApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("data"), QStringLiteral("A new data folder."), QStringLiteral("DIR")});
    parser.addPositionalArgument(QStringLiteral("ROOT"), QStringLiteral("The folder to index."));
    parser.process(app);
    if (!parser.isSet(QStringLiteral("data")) || parser.positionalArguments().size() != 1) {
        std::fputs("usage: marovi-typing-bench --data DIR ROOT\n", stderr);
        return 2;
    }
    const QString data = QDir(parser.value(QStringLiteral("data"))).absolutePath();
    const QString root = QDir(parser.positionalArguments().first()).absolutePath();
    QDir().mkpath(data);

    AppPreferences preferences(QDir(data).filePath(QStringLiteral("settings.json")));
    // Every group on, as a person indexing a mixed folder would have it.
    FileTypePreferences(preferences).setEnabledGroups(
        {QStringLiteral("documents"), QStringLiteral("plainText"), QStringLiteral("sourceCode"),
         QStringLiteral("spreadsheet"), QStringLiteral("presentation"), QStringLiteral("rtfHtml"),
         QStringLiteral("email"), QStringLiteral("images")});
    VeltoraAppModel model(std::make_shared<SQLiteIndexStore>(QDir(data).filePath(QStringLiteral("veltora.sqlite3")), false),
                          StandardExtractionRegistry::make(true), std::make_unique<FileTypePreferences>(preferences),
                          preferences);
    std::unique_ptr<QWidget> content(WindowContent::make(model, preferences));
    content->resize(1280, 820);
    content->show();
    if (!QTest::qWaitForWindowExposed(content.get()))
        return 1;
    runDetached(model.start(), "Starting");
    runDetached(model.coordinator().addRoot(root, IndexingMode::folder), "Adding the root");

    // Typing starts once the scan has files in flight.
    QElapsedTimer waited;
    waited.start();
    while (model.coordinator().health().indexedDocumentCount < 50 && waited.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    std::vector<double> lateness;
    QElapsedTimer tick;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        lateness.push_back(std::max(0.0, double(tick.nsecsElapsed()) / 1e6 - 10.0));
        tick.restart();
    });
    auto *view = static_cast<ContentView *>(content.get());
    QLineEdit *field = view->resultsView()->header()->searchField()->findChild<QLineEdit *>();
    field->setFocus();
    tick.start();
    heartbeat.start();
    app.watching = true;
    const QString typed = QStringLiteral("agreement of the lea");
    for (const QChar character : typed) {
        QTest::keyClick(field, character.toLatin1());
        runEventLoopFor(150);
    }
    runEventLoopFor(500);
    heartbeat.stop();
    app.watching = false;
    const qint64 indexed = model.coordinator().health().indexedDocumentCount;
    const bool scanning = model.coordinator().health().isIndexing;

    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double q) { return lateness.empty() ? 0.0 : lateness[std::size_t(q * (lateness.size() - 1))]; };
    std::printf("typed %lld characters during the scan (%lld indexed, still scanning: %s)\n",
                static_cast<long long>(typed.size()), static_cast<long long>(indexed), scanning ? "yes" : "no");
    std::printf("10 ms timer lateness over %zu ticks: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", lateness.size(), at(0.5),
                at(0.99), lateness.empty() ? 0.0 : lateness.back());
    for (const SlowEvent &event : app.slow)
        std::printf("  at %.6f: %.1f ms (%.1f ms on the processor), event %d to %s\n", event.startSeconds,
                    event.milliseconds, event.cpuMilliseconds, event.type, event.receiver.constData());
    std::fflush(stdout);
    std::_Exit(0);
}
