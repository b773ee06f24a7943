#pragma once

#include "App/Views/FileActions.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>

// The desktop's file actions: a file or a link goes to the desktop's opener (xdg-open),
// a file to reveal to the file manager through org.freedesktop.FileManager1, or its
// enclosing folder to the opener when no file manager answers. The opener's start alone
// says nothing (xdg-open starts and then finds no application), so a request fails when
// the opener exits with another status than 0 within a short grace. Where xdg-open knows
// no desktop it runs the application itself and returns only when that closes: an opener
// still running after the grace has opened the file, and is left to run and reaped when it
// ends, never stopped, not even when Marovi quits. Nothing here waits on the main thread.
class DesktopFileActions final : public FileActions {
public:
    static constexpr std::chrono::milliseconds defaultGrace {2000};

    explicit DesktopFileActions(QString opener = QStringLiteral("xdg-open"),
                                QDBusConnection bus = QDBusConnection::sessionBus(),
                                std::chrono::milliseconds grace = defaultGrace);

    void open(const QString &path, Completion completion) override;
    void openLink(const QUrl &url, Completion completion) override;
    void reveal(const QString &path, Completion completion) override;

private:
    static void runOpener(const QString &program, const QUrl &url, std::chrono::milliseconds grace,
                          Completion completion);

    QString m_opener;
    QDBusConnection m_bus;
    std::chrono::milliseconds m_grace;
};
