#include "App/Shell/LaunchActivation.h"
#include "App/Shell/RunningInstance.h"
#include "Common/TemporaryFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

// Beside the type, where GoogleTest looks for it.
static void PrintTo(const LaunchActivation &launch, std::ostream *out)
{
    *out << "{startup ID \"" << launch.startupId.constData() << "\", token \"" << launch.activationToken.constData()
         << "\"}";
}

// A launch beside a running instance shows no window, so the running instance's window comes
// forward with what the launch's launcher gave it: on Wayland the token is the only thing the
// compositor takes for giving that window the focus. The running instance and the launch in
// one process, the launch on a thread of its own as it waits for the answer.
TEST(RunningInstanceTest, ALaunchHandsTheRunningInstanceWhatItsLauncherGaveIt)
{
    TemporaryFolder folder;
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        runtimeBefore.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    });
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const QString dataFolder = folder.filePath(QStringLiteral("data"));

    const struct {
        const char *name;
        LaunchActivation launch;
    } cases[] = {
        {"a startup ID and a token", {"gnome-shell/Text Editor/2345-0-host_TIME4711", "wayland-token-42"}},
        {"a token alone", {{}, "wayland-token-42"}},
        {"nothing", {}},
    };
    RunningInstance running(dataFolder, {});
    std::optional<LaunchActivation> received;
    running.setActivation([&received](const LaunchActivation &launch) {
        received = launch;
        return true;
    });
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        received.reset();
        bool handedOver = false;
        std::unique_ptr<QThread> launch(QThread::create([&] {
            RunningInstance launched(dataFolder, example.launch);
            handedOver = launched.isHandedOver();
        }));
        QEventLoop answering;
        QObject::connect(launch.get(), &QThread::finished, &answering, &QEventLoop::quit);
        launch->start();
        answering.exec();
        launch->wait();
        EXPECT_TRUE(handedOver);
        EXPECT_EQ(received, example.launch);
    }
}
