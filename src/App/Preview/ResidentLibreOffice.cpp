#include "App/Preview/ResidentLibreOffice.h"

#include "Model/PosixError.h"
#include "Support/CancellationToken.h"
#include "Support/ChildProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Beside the office, in its group: ends the group as soon as LibreOffice has exited (so a
// killed office is noticed and started again) or the application is gone (so it never
// outlives a crash). The group is its own only when this shell leads it; otherwise the
// kill finds no such group and ends nothing.
const QString watchScript = QStringLiteral(
    "exec </dev/null >/dev/null 2>&1\n"
    "app=$1; shift\n"
    "\"$@\" &\n"
    "office=$!\n"
    "(while kill -0 \"$app\" 2>/dev/null; do sleep 1; done; kill -s KILL -- -$$) &\n"
    "wait \"$office\"\n"
    "kill -s KILL -- -$$\n");

const QString placeholderName = QStringLiteral("standby.txt");

QString placeholderFolder(const QString &profile)
{
    return QDir(profile).filePath(QStringLiteral("resident"));
}

void makePrivateFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw PosixError::fromErrno(errno);
}

// An empty text document for the office to keep open, and no lock left by an earlier
// office, whose presence would read as "ready" at once.
QString writePlaceholder(const QString &profile)
{
    makePrivateFolder(profile);
    const QString folder = placeholderFolder(profile);
    makePrivateFolder(folder);
    const QString path = QDir(folder).filePath(placeholderName);
    const int descriptor
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        throw PosixError::fromErrno(errno);
    ::close(descriptor);
    ::unlink(QFile::encodeName(QDir(folder).filePath(QStringLiteral(".~lock.") + placeholderName + QLatin1Char('#')))
                 .constData());
    return path;
}

// LibreOffice's single-instance pipe for profile, which a killed office leaves in /tmp:
// "OSL_PIPE_<user id>_SingleOfficeIPC_<MD5 of the profile's URL as UTF-16>", each digest
// byte in hex without leading zeros. The user id is 0 inside the sandbox's user namespace.
void removeInstancePipe(const QString &profile)
{
    const QString url = QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded);
    QByteArray utf16;
    for (const QChar c : url) {
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    QString digest;
    for (const char byte : QCryptographicHash::hash(utf16, QCryptographicHash::Md5))
        digest += QString::number(quint8(byte), 16);
    for (const uid_t user : {uid_t(0), ::getuid()}) {
        const QByteArray path
            = QFile::encodeName(QStringLiteral("/tmp/OSL_PIPE_%1_SingleOfficeIPC_%2").arg(user).arg(digest));
        struct stat status {};
        if (::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid())
            ::unlink(path.constData());
    }
}

}

ResidentLibreOffice::ResidentLibreOffice(Launch launch)
    : m_launch(std::move(launch))
{
}

ResidentLibreOffice::~ResidentLibreOffice()
{
    stop();
}

bool ResidentLibreOffice::isRunning() const
{
    return m_process && m_process->isRunning();
}

bool ResidentLibreOffice::hasLockedPlaceholder() const
{
    const QString lock
        = QDir(placeholderFolder(m_launch.profile)).filePath(QStringLiteral(".~lock.") + placeholderName + QLatin1Char('#'));
    struct stat status {};
    return ::lstat(QFile::encodeName(lock).constData(), &status) == 0;
}

bool ResidentLibreOffice::makeReady(double timeout)
{
    const CancellationToken token = CancellationToken::current();
    if (m_failedToStart)
        return false;
    if (!isRunning()) {
        stop();
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
        if (shell.isEmpty()) {
            m_failedToStart = true;
            return false;
        }
        QString placeholder;
        try {
            placeholder = writePlaceholder(m_launch.profile);
        } catch (const PosixError &) {
            m_failedToStart = true;
            return false;
        }
        const QStringList command = m_launch.sandboxPrefix
            + QStringList{shell,
                          QStringLiteral("-c"),
                          watchScript,
                          QStringLiteral("marovi-libreoffice"),
                          QString::number(::getpid()),
                          m_launch.soffice,
                          QStringLiteral("-env:UserInstallation=")
                              + QUrl::fromLocalFile(m_launch.profile).toString(QUrl::FullyEncoded),
                          QStringLiteral("--headless"),
                          QStringLiteral("--norestore"),
                          QStringLiteral("--nologo"),
                          QStringLiteral("--nolockcheck"),
                          placeholder};
        try {
            m_process = std::make_unique<ChildProcess>(command.first(), command.mid(1));
        } catch (const PosixError &) {
            m_failedToStart = true;
            return false;
        }
        // The shell sends its own output and the office's to /dev/null.
        m_process->closeOutput();
        m_process->closeError();
    }
    QElapsedTimer clock;
    clock.start();
    const double limit = std::isfinite(timeout) && timeout > 0 ? timeout * 1000 : 0;
    while (!hasLockedPlaceholder()) {
        token.throwIfCancelled();
        if (!isRunning() || double(clock.elapsed()) >= limit) {
            stop();
            m_failedToStart = true;
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

void ResidentLibreOffice::stop()
{
    if (!m_process)
        return;
    // Nothing in this office is worth a clean end (its profile goes with the session), and
    // asked to end, LibreOffice takes over a second, which quitting the application would
    // wait for. The shell is not reaped yet, so its pid still names its group.
    if (::getpgid(m_process->pid()) == m_process->pid())
        ::killpg(m_process->pid(), SIGKILL);
    m_process->terminate();
    m_process.reset();
    removeInstancePipe(m_launch.profile);
}
