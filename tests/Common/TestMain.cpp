#ifdef MAROVI_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QTemporaryDir>

#ifdef MAROVI_TEST_WEBENGINE
#include "App/Preview/WebPreviewStartup.h"
#endif

#include "Support/BackgroundJob.h"
#include "Support/UnfinishedTasks.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

#include <cstdio>
#include <cstdlib>

namespace {

// The tests' objects are gone when the tests end, but work they started may still wait for
// the event loop: a job's outcome on its way back, a cancelled sleep, a task's last steps. On a
// busy machine that can take a while; leaving it suspended would leak its frame at exit, which
// the leak checker reports as a failure of whichever test ran last. So the loop runs on until
// nothing is left, for a few minutes at the most; work that outlives that never ends, and says
// so. The work ends in what the loop delivers, so the loop looks each time it has delivered
// everything and is about to sleep, and otherwise sleeps until the next event.
bool finishUnfinishedWork()
{
    const auto nothingLeft = [] { return unfinishedTasks() == 0 && awaitedBackgroundJobs() == 0; };
    if (!nothingLeft()) {
        QEventLoop loop;
        QTimer longestWait;
        longestWait.setSingleShot(true);
        QObject::connect(&longestWait, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                         [&] {
                             if (nothingLeft())
                                 loop.quit();
                         });
        longestWait.start(std::chrono::minutes(3));
        loop.exec();
    }
    if (nothingLeft())
        return true;
    std::fprintf(stderr, "%d tasks and %d background jobs never ended after the tests\n", unfinishedTasks(),
                 awaitedBackgroundJobs());
    return false;
}

}

// Every suite runs inside a QCoreApplication (a QApplication for the widget suites) so
// coroutines and signals have an event loop. A suite started by hand (outside CTest) still never touches real user data:
// the test marker, a throw-away data folder and XDG folders are set before anything runs.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("VELTORA_TESTING", "1");
    QTemporaryDir dataFolder(QDir::tempPath() + QStringLiteral("/marovi-tests-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("VELTORA_DATA_DIR"))
        qputenv("VELTORA_DATA_DIR", dataFolder.path().toUtf8());
    // The XDG folders too, so a settings or cache path worked out from them lands in the
    // throw-away folder rather than in the person's home.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = dataFolder.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    }
#ifdef MAROVI_TEST_WIDGETS
    // Widget suites never need a display; CTest's test discovery runs them without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef MAROVI_TEST_WEBENGINE
    // The engine's renderer sandbox refuses to start as root, which CI and this machine run
    // as; the tests load only pages they made themselves.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebPreviewStartup::prepareApplication();
#endif
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    const bool finished = finishUnfinishedWork();
    return result != 0 ? result : (finished ? 0 : 1);
}
