/*
 * Tracks the freedesktop portal's colour-scheme setting over D-Bus. The constructor subscribes to
 * SettingChanged, watches the portal's ownership of its bus name and sends one asynchronous Read.
 * Signals, owner changes and Read replies all funnel into setPrefersDark, which emits only on a
 * real change. The m_news counter rises on every signal and owner change, so a Read reply that is
 * older than these is ignored.
 */
#include "App/Views/Theme/DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
// Only this exact value counts as dark. Any other number, or a value that is not a number, counts
// as light.
constexpr uint preferDark = 1;

// Read answers a variant inside a variant; SettingChanged carries one. Either way the
// number is at the bottom.
bool meansDark(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool isNumber = false;
    const uint scheme = value.toUInt(&isNumber);
    return isNumber && scheme == preferDark;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Without a connection there is nothing to wait for. The desktop stays light and counts as
    // answered at once, with no answered signal emitted.
    if (!m_bus.isConnected()) {
        m_hasAnswered = true;
        return;
    }
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(takeChangedSetting(QDBusMessage)));
    m_ownerWatcher = new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // Raising the counter makes any Read still in flight to the previous owner stale.
                ++m_news;
                // An empty new owner means the portal has left the bus, so the desktop falls back
                // to light. A new owner is asked afresh.
                if (newOwner.isEmpty())
                    setPrefersDark(false);
                else
                    askForColorScheme();
            });
    askForColorScheme();
}

void DesktopColorScheme::takeChangedSetting(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // Only the color-scheme key in the appearance namespace is taken. Other settings and malformed
    // signals leave the counter alone.
    if (arguments.size() != 3 || arguments.at(0).toString() != appearanceNamespace
        || arguments.at(1).toString() != colorSchemeKey)
        return;
    ++m_news;
    setPrefersDark(meansDark(arguments.at(2)));
}

void DesktopColorScheme::askForColorScheme()
{
    QDBusMessage request = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                          QStringLiteral("Read"));
    request << appearanceNamespace << colorSchemeKey;
    auto *answer = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
    // askedAt snapshots the counter. For example, a Read is sent at news 3 and a SettingChanged
    // arrives before its reply, raising news to 4. The reply then sees 3 != 4 and is dropped,
    // because the signal is newer.
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, askedAt = m_news](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (askedAt == m_news) {
            const QDBusPendingReply<QDBusVariant> reply = *call;
            // A failed reply counts as light.
            setPrefersDark(reply.isValid() && meansDark(QVariant::fromValue(reply.value())));
        }
        // The answered flag is set even when the reply was dropped or failed, so hasAnswered turns
        // true after the first reply of any kind.
        markAnswered();
    });
}

void DesktopColorScheme::setPrefersDark(bool prefersDark)
{
    if (prefersDark == m_prefersDark)
        return;
    m_prefersDark = prefersDark;
    emit prefersDarkChanged();
}

void DesktopColorScheme::markAnswered()
{
    if (m_hasAnswered)
        return;
    m_hasAnswered = true;
    emit answered();
}
