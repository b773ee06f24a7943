#include "App/Views/FileActions.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

namespace {

class DesktopFileActions final : public FileActions {
public:
    bool open(const QString &path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

    bool openLink(const QUrl &url) override { return QDesktopServices::openUrl(url); }

    void reveal(const QString &path, Completion completion) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList {QUrl::fromLocalFile(path).toString()} << QString();
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
        // Asynchronous, so that a slow or absent file manager never holds the window.
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [folder, completion = std::move(completion)](QDBusPendingCallWatcher *done) {
                             const bool revealed = !done->isError() || QDesktopServices::openUrl(folder);
                             done->deleteLater();
                             if (completion)
                                 completion(revealed);
                         });
    }
};

}

FileActions &FileActions::desktop()
{
    static DesktopFileActions actions;
    return actions;
}

void FileActions::copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
