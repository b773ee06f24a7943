#pragma once

#include <QProcess>
#include <QString>

// A D-Bus bus of the test's own: a private dbus-daemon, stopped with the test.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
