#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class QDBusServiceWatcher;

// Follows power-profiles-daemon's active profile ("power-saver", "balanced",
// "performance") on a bus (net.hadess.PowerProfiles): asks for it once, then takes every
// change from the daemon's PropertiesChanged signal, forgets it when the daemon leaves
// the bus and asks again when it comes back. Nothing here waits for the daemon: answers
// and signals arrive through the event loop of the object's thread, the only thread that
// may touch it.
class PowerProfilesDaemon final : public QObject {
    Q_OBJECT

public:
    explicit PowerProfilesDaemon(QDBusConnection bus, QObject *parent = nullptr);

    // Absent while there is no bus, no daemon, or no answer yet.
    const std::optional<QString> &activeProfile() const { return m_activeProfile; }

signals:
    void activeProfileChanged();

private slots:
    void takeChangedProperties(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void askForActiveProfile();
    void setActiveProfile(std::optional<QString> profile);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_ownerWatcher = nullptr;
    std::optional<QString> m_activeProfile;
    // Counts what the daemon said since the start; an answer to a question asked before
    // the latest signal or owner change is out of date and dropped.
    std::uint64_t m_news = 0;
};
