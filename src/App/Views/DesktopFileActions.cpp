#include "App/Views/DesktopFileActions.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

DesktopFileActions::DesktopFileActions(QString opener, QDBusConnection bus)
    : m_opener(std::move(opener))
    , m_bus(std::move(bus))
{
}

void DesktopFileActions::open(const QString &path, Completion completion)
{
    runOpener(m_opener, QUrl::fromLocalFile(path), std::move(completion));
}

void DesktopFileActions::openLink(const QUrl &url, Completion completion)
{
    runOpener(m_opener, url, std::move(completion));
}

void DesktopFileActions::reveal(const QString &path, Completion completion)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList {QUrl::fromLocalFile(path).toString()} << QString();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // Asynchronous, so that a slow or absent file manager never holds the window.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [opener = m_opener, folder, completion = std::move(completion)](QDBusPendingCallWatcher *done) mutable {
                         done->deleteLater();
                         if (!done->isError()) {
                             if (completion)
                                 completion(true);
                             return;
                         }
                         runOpener(opener, folder, std::move(completion));
                     });
}

void DesktopFileActions::runOpener(const QString &program, const QUrl &url, Completion completion)
{
    auto *opener = new QProcess;
    opener->setProgram(program);
    opener->setArguments({QString::fromUtf8(url.toEncoded())});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    // A crash comes as finished with CrashExit; of the errors only a failed start ends the
    // request, since no finished follows it.
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, completion](int code, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         if (completion)
                             completion(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, completion](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        if (completion)
            completion(false);
    });
    opener->start();
}
