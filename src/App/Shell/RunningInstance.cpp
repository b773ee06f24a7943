#include "App/Shell/RunningInstance.h"

#include "App/Shell/ShowRequest.h"
#include "Model/PathCanonicalizer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray shown = "shown\n";

// The lock file and the socket share this name, plus their own endings: in the runtime
// folder, after a digest of the data folder's canonical path, so that every spelling of one
// folder meets there. Empty without a runtime folder.
QString runtimeName(const QString &dataFolder)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(PathCanonicalizer::canonicalize(dataFolder).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QDir(folder).filePath(QStringLiteral("marovi-") + QString::fromLatin1(digest.left(12).toHex()));
}

// The descriptor of the lock file with its exclusive lock, -1 when another process holds it,
// and -2 when no lock can be had there (a runtime folder that cannot be written).
int takeLock(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -2;
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return descriptor;
    const int code = errno;
    ::close(descriptor);
    return code == EWOULDBLOCK ? -1 : -2;
}

}

RunningInstance::RunningInstance(const QString &dataFolder, const LaunchActivation &launch, QObject *parent)
    : QObject(parent)
{
    const QString name = runtimeName(dataFolder);
    if (name.isEmpty())
        return;
    m_lockDescriptor = takeLock(name + QStringLiteral(".lock"));
    if (m_lockDescriptor >= 0)
        listen(name + QStringLiteral(".socket"));
    else if (m_lockDescriptor == -1)
        m_handedOver = askRunningInstance(name + QStringLiteral(".socket"), launch);
}

RunningInstance::~RunningInstance()
{
    // The socket goes before the lock, so that whoever takes the lock next finds no socket
    // of this process's.
    delete m_server;
    if (m_lockDescriptor >= 0)
        ::close(m_lockDescriptor);
}

void RunningInstance::setActivation(Activation activation)
{
    m_activation = std::move(activation);
}

bool RunningInstance::askRunningInstance(const QString &socket, const LaunchActivation &launch)
{
    const QDeadlineTimer deadline(answerTime);
    QLocalSocket running;
    for (;;) {
        running.connectToServer(socket);
        if (running.waitForConnected(int(deadline.remainingTime())))
            break;
        // The lock was taken a moment ago and its holder is about to listen, or it never
        // will (it hangs): ask again until the time is up.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    running.write(ShowRequest::encode(launch));
    while (!running.canReadLine()) {
        if (deadline.hasExpired() || !running.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return running.readLine() == shown;
}

void RunningInstance::listen(const QString &socket)
{
    // Only the lock's holder gets here: a socket file left there is an earlier instance's, one
    // that crashed or ended without taking it away.
    QLocalServer::removeServer(socket);
    // No access options: the runtime folder is the person's alone, and with them Qt would
    // put its socket in place by renaming it over whatever is there.
    m_server = new QLocalServer(this);
    if (!m_server->listen(socket)) {
        qWarning("Marovi cannot listen for later launches at %s: %s", qPrintable(socket),
                 qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *launch = m_server->nextPendingConnection()) {
            connect(launch, &QLocalSocket::disconnected, launch, &QObject::deleteLater);
            connect(launch, &QLocalSocket::readyRead, this, [this, launch] { answer(launch); });
        }
    });
}

void RunningInstance::answer(QLocalSocket *launch)
{
    // A line longer than any request is none, however it ends.
    if (!launch->canReadLine() && launch->bytesAvailable() <= ShowRequest::maxLength)
        return;
    // Enough to tell a line too long, without taking all of it.
    const std::optional<LaunchActivation> request = ShowRequest::parse(launch->readLine(ShowRequest::maxLength + 2));
    // Without a window to bring forward the launch gets no answer and starts as it would
    // without this instance.
    if (request && m_activation && m_activation(*request))
        launch->write(shown);
    launch->disconnectFromServer();
}
