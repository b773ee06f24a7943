#include "Views/ViewTestSupport.h"

#include "App/Views/DesktopFileActions.h"
#include "Common/PrivateBus.h"
#include "Common/TemporaryFolder.h"

#include <QDBusConnection>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough that an opener which exits at once always does so within it, on any machine.
constexpr auto generousGrace = 10min;

QString executable(const TemporaryFolder &folder, const QString &name, const QString &script)
{
    const QString path = folder.write(name, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// An opener in place of xdg-open: notes what it was given and exits with the status asked.
QString standInOpener(const TemporaryFolder &folder, int status)
{
    return executable(folder, QStringLiteral("opener-%1").arg(status),
                      QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"%1\"\nexit %2\n")
                          .arg(folder.filePath(QStringLiteral("given")))
                          .arg(status));
}

// An opener that, as xdg-open on a desktop it does not know, runs the application in the
// foreground: it notes its pid and what it was given, stays until the file "closed" appears
// (for two minutes at most), notes that it ended by itself and exits 4, as a viewer may.
QString foregroundOpener(const TemporaryFolder &folder)
{
    return executable(folder, QStringLiteral("foreground-opener"),
                      QStringLiteral("#!/bin/sh\n"
                                     "printf '%s' \"$1\" > \"%1\"\n"
                                     "echo $$ > \"%2.new\" && mv \"%2.new\" \"%2\"\n"
                                     "i=0\n"
                                     "while [ ! -e \"%3\" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done\n"
                                     "touch \"%4\"\n"
                                     "exit 4\n")
                          .arg(folder.filePath(QStringLiteral("given")), folder.filePath(QStringLiteral("pid")),
                               folder.filePath(QStringLiteral("closed")), folder.filePath(QStringLiteral("ended"))));
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

struct Request {
    const char *name;
    std::function<void(FileActions &, FileActions::Completion)> request;
    QString given;
};

// Opening a file, a link, and a reveal that no file manager answers, which opens the
// enclosing folder.
std::vector<Request> requests(const TemporaryFolder &folder)
{
    const QString file = folder.write(QStringLiteral("letters/lease.pdf"), "%PDF");
    const QUrl link(QStringLiteral("https://example.org/message?id=7"));
    return {
        {"open", [file](FileActions &actions, FileActions::Completion done) { actions.open(file, std::move(done)); },
         QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)},
        {"open link",
         [link](FileActions &actions, FileActions::Completion done) { actions.openLink(link, std::move(done)); },
         link.toString(QUrl::FullyEncoded)},
        {"reveal", [file](FileActions &actions, FileActions::Completion done) { actions.reveal(file, std::move(done)); },
         QUrl::fromLocalFile(folder.filePath(QStringLiteral("letters"))).toString(QUrl::FullyEncoded)},
    };
}

}

// An opener that exits within the grace decides: xdg-open starts and then exits 3 when it
// finds nothing to open with.
TEST(DesktopFileActions, AnOpenerThatExitsWithinTheGraceDecides)
{
    TemporaryFolder folder;
    // A bus of the test's own, on which no file manager answers.
    PrivateBus bus;
    const QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fileActionsBus"));
    ASSERT_TRUE(connection.isConnected());

    for (const Request &request : requests(folder)) {
        for (const int status : {0, 3}) {
            QFile::remove(folder.filePath(QStringLiteral("given")));
            DesktopFileActions actions(standInOpener(folder, status), connection, generousGrace);
            std::optional<bool> done;
            request.request(actions, [&](bool result) { done = result; });
            ASSERT_TRUE(waitUntil([&] { return done.has_value(); })) << request.name << " " << status;
            EXPECT_EQ(*done, status == 0) << request.name << " " << status;
            EXPECT_EQ(fileText(folder.filePath(QStringLiteral("given"))), request.given) << request.name;
        }
    }

    DesktopFileActions missing(folder.filePath(QStringLiteral("no-such-opener")), connection, generousGrace);
    std::optional<bool> done;
    missing.open(folder.filePath(QStringLiteral("letters/lease.pdf")), [&](bool result) { done = result; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_FALSE(*done);
    QDBusConnection::disconnectFromBus(QStringLiteral("fileActionsBus"));
}

// Where xdg-open runs the application itself, the request is done once the grace has passed
// with the opener still running, and that answer stands: the opener is left to run until the
// viewer closes, however it exits then, and is reaped.
TEST(DesktopFileActions, AnOpenerStillRunningAfterTheGraceHasOpened)
{
    TemporaryFolder folder;
    PrivateBus bus;
    const QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fileActionsBus"));
    ASSERT_TRUE(connection.isConnected());
    const QString opener = foregroundOpener(folder);

    for (const Request &request : requests(folder)) {
        for (const char *name : {"given", "pid", "closed", "ended"})
            QFile::remove(folder.filePath(QString::fromLatin1(name)));
        DesktopFileActions actions(opener, connection, 1ms);
        std::vector<bool> answers;
        {
            std::optional<pid_t> pid;
            // However the checks below end, the viewer closes, and its opener has ended and
            // been reaped before the next request.
            const auto closeViewer = qScopeGuard([&] {
                QFile closed(folder.filePath(QStringLiteral("closed")));
                EXPECT_TRUE(closed.open(QIODevice::WriteOnly)) << request.name;
                if (pid) {
                    EXPECT_TRUE(waitUntil([&] { return ::kill(*pid, 0) != 0 && errno == ESRCH; })) << request.name;
                }
            });
            request.request(actions, [&](bool result) { answers.push_back(result); });
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("pid"))); }))
                << request.name;
            bool read = false;
            pid = fileText(folder.filePath(QStringLiteral("pid"))).toInt(&read);
            ASSERT_TRUE(read && *pid > 0) << request.name;
            ASSERT_TRUE(waitUntil([&] { return !answers.empty(); })) << request.name;
            EXPECT_EQ(fileText(folder.filePath(QStringLiteral("given"))), request.given) << request.name;
        }
        EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("ended")))) << request.name << ": stopped, not ended";
        EXPECT_EQ(answers, std::vector<bool> {true}) << request.name;
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fileActionsBus"));
}
