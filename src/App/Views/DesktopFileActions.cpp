#include "App/Views/DesktopFileActions.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

DesktopFileActions::DesktopFileActions(QString opener, QDBusConnection bus, std::chrono::milliseconds grace)
    : m_opener(std::move(opener))
    , m_bus(std::move(bus))
    , m_grace(grace)
{
}

void DesktopFileActions::open(const QString &path, Completion completion)
{
    runOpener(m_opener, QUrl::fromLocalFile(path), m_grace, std::move(completion));
}

void DesktopFileActions::openLink(const QUrl &url, Completion completion)
{
    runOpener(m_opener, url, m_grace, std::move(completion));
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
                     [opener = m_opener, grace = m_grace, folder, completion = std::move(completion)](QDBusPendingCallWatcher *done) mutable {
                         done->deleteLater();
                         if (!done->isError()) {
                             if (completion)
                                 completion(true);
                             return;
                         }
                         runOpener(opener, folder, grace, std::move(completion));
                     });
}

void DesktopFileActions::runOpener(const QString &program, const QUrl &url, std::chrono::milliseconds grace,
                                   Completion completion)
{
    // Parentless, so that nothing stops the opener (and the application it may be) while it
    // runs: it deletes itself once reaped, and when Marovi quits first it is left running.
    auto *opener = new QProcess;
    opener->setProgram(program);
    opener->setArguments({QString::fromUtf8(url.toEncoded())});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    // The first of the grace's end, the exit and a failed start answers the request.
    auto pending = std::make_shared<Completion>(std::move(completion));
    const auto answer = [pending](bool done) {
        if (const Completion once = std::exchange(*pending, {}))
            once(done);
    };
    QTimer::singleShot(grace, opener, [answer] { answer(true); });
    // A crash comes as finished with CrashExit; of the errors only a failed start ends the
    // request, since no finished follows it.
    QObject::connect(opener, &QProcess::finished, opener, [opener, answer](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        answer(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        answer(false);
    });
    opener->start();
}
