#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <cstdint>

class QDBusServiceWatcher;

// Follows the desktop's colour scheme through the freedesktop appearance portal
// ("org.freedesktop.appearance" "color-scheme": 0 no preference, 1 prefer dark, 2 prefer
// light): asks once, then takes every SettingChanged signal, forgets the answer when the
// portal leaves the bus and asks again when it comes back. Without a bus, a portal or an
// answer the desktop counts as light. Nothing here waits: answers arrive through the event
// loop of the object's thread.
class DesktopColorScheme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY prefersDarkChanged)

public:
    explicit DesktopColorScheme(QDBusConnection bus, QObject *parent = nullptr);

    bool prefersDark() const { return m_prefersDark; }
    // True once the portal answered the first question, or it turned out there is none.
    bool hasAnswered() const { return m_hasAnswered; }

signals:
    void prefersDarkChanged();
    void answered();

private slots:
    // SettingChanged(namespace, key, value), taken whole: its value is a variant.
    void takeChangedSetting(const QDBusMessage &message);

private:
    void askForColorScheme();
    void setPrefersDark(bool prefersDark);
    void markAnswered();

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_ownerWatcher = nullptr;
    bool m_prefersDark = false;
    bool m_hasAnswered = false;
    // Counts what the portal said since the start; an answer to a question asked before
    // the latest signal or owner change is out of date and dropped.
    std::uint64_t m_news = 0;
};
