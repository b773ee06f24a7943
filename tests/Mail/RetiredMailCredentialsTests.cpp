/*
 * Tests RetiredMailCredentials::remove, which removes two stored preference keys and asks the
 * keyring about a service name. The tests run against a private session bus started once for the
 * suite. Its service folder declares a keyring whose start only creates a marker file, so any
 * start is visible. The tests check that removal with nothing to find starts no keyring, that a
 * failing keyring throws and keeps the keys, and that the keyring is asked before the keys go.
 */
#include "Mail/RetiredMailCredentials.h"

#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Model/MaroviError.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>

#include <memory>

namespace {

const QString service = QStringLiteral("org.example.marovi.tests.mail");

// A session bus of the tests' own on which a keyring is installed but not running: a call
// to the keyring's name would have the bus start it, and starting it leaves a mark.
class ActivatingBus {
public:
    ActivatingBus()
    {
        // The service's Exec only creates the marker file, so the file exists exactly when the bus
        // has started the keyring.
        m_folder.write(QStringLiteral("services/org.freedesktop.secrets.service"),
                       QStringLiteral("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/touch %1\n")
                           .arg(startedMark())
                           .toUtf8());
        // The bus listens on a fresh socket under /tmp, activates services from the folder above
        // and lets any client send, receive and own any name.
        const QString config = m_folder.write(
            QStringLiteral("session.conf"),
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                           "<servicedir>%1</servicedir>"
                           "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                           "<allow own=\"*\"/></policy>"
                           "</busconfig>\n")
                .arg(m_folder.filePath(QStringLiteral("services")))
                .toUtf8());
        // With --nofork the daemon stays this process's child, so kill and wait in the destructor
        // reach it; --print-address writes the bus address as its first line.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // Waits until a whole line is readable or the daemon has exited. In the latter case the
        // address stays empty and SetUpTestSuite fails its assertion.
        while (m_daemon.state() != QProcess::NotRunning && !m_daemon.canReadLine())
            m_daemon.waitForReadyRead();
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~ActivatingBus()
    {
        m_daemon.kill();
        // Waiting reaps the daemon once it has been killed.
        m_daemon.waitForFinished();
    }

    QString address() const { return m_address; }
    QString startedMark() const { return m_folder.filePath(QStringLiteral("keyring-started")); }

private:
    TemporaryFolder m_folder;
    QProcess m_daemon;
    QString m_address;
};

// One bus for the whole run: libsecret keeps the process's session connection once made.
class RetiredMailCredentialsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = new ActivatingBus;
        ASSERT_FALSE(s_bus->address().isEmpty());
        // Any session connection made after this, including one made by the code under test, goes
        // to the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->address().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    void storeKeys()
    {
        m_preferences.setString(QLatin1String(RetiredMailCredentials::clientIdKey), QStringLiteral("client"));
        m_preferences.setString(QLatin1String(RetiredMailCredentials::tenantIdKey), QStringLiteral("tenant"));
    }
    bool holdsKey(const char *key) const { return m_preferences.contains(QLatin1String(key)); }

    static ActivatingBus *s_bus;
    TemporaryFolder m_folder;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
};

ActivatingBus *RetiredMailCredentialsTest::s_bus = nullptr;

} // namespace

TEST_F(RetiredMailCredentialsTest, NothingToDeleteSucceedsAndRemovesBothKeys)
{
    const struct {
        const char *name;
        bool keysStored;
        // The session names no bus at all.
        bool withoutBus;
    } cases[] = {
        {"keys stored, keyring installed but not running", true, false},
        {"keys already absent", false, false},
        {"no session bus", true, true},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        if (example.keysStored)
            storeKeys();
        // Both variables are saved and restored around the call, so the next case and later tests
        // see the private bus again.
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (example.withoutBus) {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            // The runtime folder is pointed at an empty temporary folder, so no session bus is
            // found there either.
            qputenv("XDG_RUNTIME_DIR", m_folder.path().toUtf8());
        }

        EXPECT_NO_THROW(RetiredMailCredentials::remove(m_preferences, service));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", runtime);

        EXPECT_FALSE(holdsKey(RetiredMailCredentials::clientIdKey));
        EXPECT_FALSE(holdsKey(RetiredMailCredentials::tenantIdKey));
        // The marker is checked after every case, so a start in any earlier case also fails the
        // later ones.
        EXPECT_FALSE(QFile::exists(s_bus->startedMark())) << "no keyring is started to find nothing";
    }
}

TEST_F(RetiredMailCredentialsTest, AKeyringThatFailsThrowsAndKeepsTheKeys)
{
    // A process owns the keyring's name but serves no keyring: every call fails.
    QDBusConnection impostor = QDBusConnection::connectToBus(s_bus->address(), QStringLiteral("impostor"));
    ASSERT_TRUE(impostor.isConnected());
    // Owning the keyring's name routes calls to this connection, which answers none of them.
    ASSERT_TRUE(impostor.registerService(QStringLiteral("org.freedesktop.secrets")));
    storeKeys();

    EXPECT_THROW(RetiredMailCredentials::remove(m_preferences, service), MaroviError);

    EXPECT_TRUE(holdsKey(RetiredMailCredentials::clientIdKey));
    EXPECT_TRUE(holdsKey(RetiredMailCredentials::tenantIdKey));
    // The name is released so later tests on the shared bus reach no keyring at all.
    impostor.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST_F(RetiredMailCredentialsTest, TheKeyringIsAskedForTheServiceNameBeforeTheKeysGo)
{
    storeKeys();
    QString asked;
    bool keysPresentWhenAsked = false;
    // The third argument is called with the name asked for; it also records whether the key was
    // still stored at that moment.
    RetiredMailCredentials::remove(m_preferences, service, [&](const QString &name) {
        asked = name;
        keysPresentWhenAsked = holdsKey(RetiredMailCredentials::clientIdKey);
    });
    EXPECT_EQ(asked, service);
    EXPECT_TRUE(keysPresentWhenAsked);
    EXPECT_FALSE(holdsKey(RetiredMailCredentials::clientIdKey));
}
