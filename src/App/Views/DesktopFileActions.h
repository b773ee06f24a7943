#pragma once

#include "App/Views/FileActions.h"

#include <QDBusConnection>
#include <QString>

// The desktop's file actions: a file or a link goes to the desktop's opener (xdg-open),
// a file to reveal to the file manager through org.freedesktop.FileManager1, or its
// enclosing folder to the opener when no file manager answers. The opener's start alone
// says nothing (xdg-open starts and then finds no application), so each request is done
// only once the opener has exited with status 0. Nothing here waits on the main thread.
class DesktopFileActions final : public FileActions {
public:
    explicit DesktopFileActions(QString opener = QStringLiteral("xdg-open"),
                                QDBusConnection bus = QDBusConnection::sessionBus());

    void open(const QString &path, Completion completion) override;
    void openLink(const QUrl &url, Completion completion) override;
    void reveal(const QString &path, Completion completion) override;

private:
    static void runOpener(const QString &program, const QUrl &url, Completion completion);

    QString m_opener;
    QDBusConnection m_bus;
};
