#include "Support/PowerProfilesDaemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <atomic>

namespace {

// Long enough for a loaded daemon, short enough that a wedged bus does not stall the
// deferral checks that ask for it.
constexpr int replyTimeoutMilliseconds = 500;

std::optional<QString> askForActiveProfile(const QDBusConnection &connection)
{
    if (!connection.isConnected())
        return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    request << QStringLiteral("net.hadess.PowerProfiles") << QStringLiteral("ActiveProfile");
    const QDBusMessage reply = connection.call(request, QDBus::Block, replyTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<QString> PowerProfilesDaemon::activeProfile(const QString &busAddress)
{
    if (busAddress.isEmpty())
        return askForActiveProfile(QDBusConnection::systemBus());
    static std::atomic<int> connectionCount = 0;
    const QString name = QStringLiteral("marovi-power-profiles-%1").arg(++connectionCount);
    std::optional<QString> profile = askForActiveProfile(QDBusConnection::connectToBus(busAddress, name));
    QDBusConnection::disconnectFromBus(name);
    return profile;
}
