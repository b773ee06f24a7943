/*
 * Follows the power profile daemon's active profile over D-Bus. It subscribes to property changes,
 * watches the service's owner and asks with an asynchronous Get; it stores the answer in
 * m_activeProfile and emits activeProfileChanged only when the profile changes. m_news counts each
 * piece of news, so a Get answer is dropped if anything newer arrived while the call was in
 * flight.
 */
#include "Support/PowerProfilesDaemon.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariant>

namespace {

const QString serviceName = QStringLiteral("net.hadess.PowerProfiles");
const QString objectPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfileProperty = QStringLiteral("ActiveProfile");

std::optional<QString> profileFrom(QVariant value)
{
    // A value may come wrapped in a QDBusVariant, so it is unwrapped once; anything that is not a
    // string afterwards counts as absent.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

PowerProfilesDaemon::PowerProfilesDaemon(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Without a connection nothing is subscribed or asked, and the profile is never set.
    if (!m_bus.isConnected())
        return;
    m_bus.connect(serviceName, objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(takeChangedProperties(QString, QVariantMap, QStringList)));
    m_ownerWatcher = new QDBusServiceWatcher(serviceName, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                ++m_news;
                // An empty new owner means the daemon left the bus, so the profile becomes absent.
                // A new owner is asked afresh.
                if (newOwner.isEmpty())
                    setActiveProfile(std::nullopt);
                else
                    askForActiveProfile();
            });
    askForActiveProfile();
}

void PowerProfilesDaemon::takeChangedProperties(const QString &interface, const QVariantMap &changed,
                                                const QStringList &invalidated)
{
    // The daemon's properties live on an interface named like the service, so changes to other
    // interfaces are ignored.
    if (interface != serviceName)
        return;
    if (changed.contains(activeProfileProperty)) {
        ++m_news;
        setActiveProfile(profileFrom(changed.value(activeProfileProperty)));
    } else if (invalidated.contains(activeProfileProperty)) {
        ++m_news;
        askForActiveProfile();
    }
}

void PowerProfilesDaemon::askForActiveProfile()
{
    QDBusMessage request = QDBusMessage::createMethodCall(serviceName, objectPath, propertiesInterface,
                                                          QStringLiteral("Get"));
    request << serviceName << activeProfileProperty;
    auto *answer = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, askedAt = m_news](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        // A stale answer would overwrite newer news. A failed call yields an absent profile.
        if (askedAt != m_news)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        setActiveProfile(reply.isValid() ? profileFrom(QVariant::fromValue(reply.value())) : std::nullopt);
    });
}

void PowerProfilesDaemon::setActiveProfile(std::optional<QString> profile)
{
    if (profile == m_activeProfile)
        return;
    m_activeProfile = std::move(profile);
    emit activeProfileChanged();
}
