#include "Views/ViewTestSupport.h"

#include "App/Views/DesktopFileActions.h"
#include "Common/PrivateBus.h"
#include "Common/TemporaryFolder.h"

#include <QDBusConnection>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// An opener in place of xdg-open: notes what it was given and exits with the status asked.
QString standInOpener(const TemporaryFolder &folder, int status)
{
    const QString path = folder.write(
        QStringLiteral("opener-%1").arg(status),
        QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"%1\"\nexit %2\n")
            .arg(folder.filePath(QStringLiteral("given")))
            .arg(status)
            .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}

// The desktop has done a request only when its opener exits with status 0: xdg-open starts
// and then exits 3 when it finds nothing to open with. A reveal that no file manager answers
// is the enclosing folder's opening.
TEST(DesktopFileActions, ARequestIsDoneOnlyWhenTheOpenerSucceeds)
{
    TemporaryFolder folder;
    const QString file = folder.write(QStringLiteral("letters/lease.pdf"), "%PDF");
    const QUrl link(QStringLiteral("https://example.org/message?id=7"));
    // A bus of the test's own, on which no file manager answers.
    PrivateBus bus;
    const QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fileActionsBus"));
    ASSERT_TRUE(connection.isConnected());

    const struct {
        const char *name;
        std::function<void(FileActions &, FileActions::Completion)> request;
        QString given;
    } requests[] = {
        {"open", [&](FileActions &actions, FileActions::Completion done) { actions.open(file, std::move(done)); },
         QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)},
        {"open link", [&](FileActions &actions, FileActions::Completion done) { actions.openLink(link, std::move(done)); },
         link.toString(QUrl::FullyEncoded)},
        {"reveal", [&](FileActions &actions, FileActions::Completion done) { actions.reveal(file, std::move(done)); },
         QUrl::fromLocalFile(folder.filePath(QStringLiteral("letters"))).toString(QUrl::FullyEncoded)},
    };
    for (const auto &request : requests) {
        for (const int status : {0, 3}) {
            QFile::remove(folder.filePath(QStringLiteral("given")));
            DesktopFileActions actions(standInOpener(folder, status), connection);
            std::optional<bool> done;
            request.request(actions, [&](bool result) { done = result; });
            ASSERT_TRUE(waitUntil([&] { return done.has_value(); })) << request.name << " " << status;
            EXPECT_EQ(*done, status == 0) << request.name << " " << status;
            QFile given(folder.filePath(QStringLiteral("given")));
            ASSERT_TRUE(given.open(QIODevice::ReadOnly)) << request.name;
            EXPECT_EQ(QString::fromUtf8(given.readAll()), request.given) << request.name;
        }
    }

    DesktopFileActions missing(folder.filePath(QStringLiteral("no-such-opener")), connection);
    std::optional<bool> done;
    missing.open(file, [&](bool result) { done = result; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_FALSE(*done);
    QDBusConnection::disconnectFromBus(QStringLiteral("fileActionsBus"));
}
