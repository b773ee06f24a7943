/*
 * Decides once per process whether converters can run inside an unshare user and network
 * namespace. standardPrefix locates unshare. probe first runs true under the prefix, then has bash
 * try to connect from inside to a loopback listener opened outside. isAvailable stores the result
 * of the first probe for every later caller.
 */
#include "App/Preview/ConverterSandbox.h"

#include "Support/CancellationTokenScope.h"
#include "Support/CommandRunner.h"
#include "Support/CommandRunnerError.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr double probeTimeout = 30;

bool runsCleanly(const QStringList &command)
{
    try {
        // Any std::exception from the run counts as failure. first() needs a non-empty list, and
        // every call here passes at least the tool's path.
        CommandRunner().run(command.first(), command.mid(1), probeTimeout);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString tool(const QString &name)
{
    // An empty result means the tool is not found on the search path.
    return QStandardPaths::findExecutable(name);
}

// A listener on 127.0.0.1 at a port of the kernel's choosing, outside the namespace.
struct LoopbackListener {
    int descriptor = -1;
    quint16 port = 0;

    LoopbackListener()
    {
        // The socket is non-blocking so that the accept in wasReached returns at once when no
        // connection came, instead of waiting.
        descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        // The port is left at zero, so bind takes a free port chosen by the kernel, which
        // getsockname then reads back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // If any step fails, the socket is closed and descriptor is left at -1, which probe reads
        // as no sandbox.
        if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(descriptor, 4) != 0
            || ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ::close(descriptor);
            descriptor = -1;
            return;
        }
        port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    bool wasReached() const
    {
        // On the non-blocking socket, accept4 fails when no connection is queued, which counts as
        // not reached. A connection that did complete is accepted and closed at once.
        const int connection = ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return false;
        ::close(connection);
        return true;
    }
};

}

QStringList ConverterSandbox::standardPrefix()
{
    QString unshare = tool(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        unshare = QStringLiteral("/usr/bin/unshare");
    return {unshare, QStringLiteral("-rn")};
}

bool ConverterSandbox::probe(const QStringList &prefix)
{
    // The answer holds for the whole run, so the conversion that happens to ask first must
    // not turn it into a "no" by being cancelled meanwhile.
    const CancellationTokenScope uncancellable{CancellationToken()};
    const QString truePath = tool(QStringLiteral("true"));
    const QString bash = tool(QStringLiteral("bash"));
    // A missing tool fails closed: with no way to run the probe, the answer is no.
    if (prefix.isEmpty() || truePath.isEmpty() || bash.isEmpty())
        return false;
    // unshare with this prefix must be able to start a command at all, or no namespace can be
    // made.
    if (!runsCleanly(prefix + QStringList{truePath}))
        return false;

    const LoopbackListener listener;
    if (listener.descriptor < 0)
        return false;
    // bash's /dev/tcp opens a TCP connection: it must fail inside, and nothing may arrive.
    const QString connect = QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1").arg(listener.port);
    const bool connected = runsCleanly(prefix + QStringList{bash, QStringLiteral("-c"), connect});
    // Both conditions must hold: bash's redirect fails, and nothing waits in the listener's queue.
    // For example, if a prefix leaves the network reachable, bash connects, connected is true, and
    // the result is false.
    return !connected && !listener.wasReached();
}

bool ConverterSandbox::isAvailable()
{
    static std::once_flag once;
    static bool available = false;
    // call_once makes concurrent first callers wait for the single probe, and later calls only
    // read the stored answer.
    std::call_once(once, [] { available = probe(standardPrefix()); });
    return available;
}
