/*
 * Tests that the private HTTP session keeps exchanges local and bare. It returns redirects instead
 * of following them, carries no cookies or stored logins, ignores proxies from the environment,
 * and sends POST bodies and headers whole. Failures without a usable HTTP answer are sorted into
 * TimedOut, Failed and NotHttp. Cancellation ends requests that are waiting without holding
 * background threads, and a localhost name resolved to an address off the loopback is never
 * connected. getRequest builds requests, ScopedEnvironment sets variables for a single test, and
 * failureKind turns an expected throw into its kind.
 */
#include "AI/FakeOllamaServer.h"
#include "App/AI/HttpTransportError.h"
#include "App/AI/PrivateHttpSession.h"
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/WithBackgroundWork.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Resolves the path against the server's endpoint and leaves method, headers and body at their
// defaults.
HttpRequest getRequest(const FakeOllamaServer &server, const QString &path, std::chrono::milliseconds timeout = 10s)
{
    HttpRequest request;
    request.url = server.endpoint().resolved(QUrl(path));
    request.timeout = timeout;
    return request;
}

// Sets an environment variable for the scope of one test.
class ScopedEnvironment {
public:
    // Records whether the variable was set and its old value before overwriting it, so the
    // destructor can restore exactly that state.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_previous(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // Unsetting rather than writing an empty value keeps "was never set" distinct from "set to
        // empty".
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests here pass string
    // literals.
    const char *m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

// The kind of the transport error the request throws; if the request succeeds, the test is marked
// failed and Failed is returned as a placeholder.
HttpTransportError::Kind failureKind(QCoro::Task<HttpResponse> task)
{
    try {
        awaitInEventLoop(std::move(task));
    } catch (const HttpTransportError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "The request did not fail";
    return HttpTransportError::Kind::Failed;
}

}

// The Location header points back at the same server, so a followed redirect would show up as a
// second received request.
TEST(PrivateHttpSessionTest, ARedirectIsTheAnswerAndIsNeverFollowed)
{
    FakeOllamaServer server;
    const QString elsewhere = server.endpoint().toString() + QStringLiteral("/elsewhere");
    server.answer("/api/tags", FakeOllamaServer::Reply{302, "moved", {{"Location", elsewhere.toStdString()}}});
    const PrivateHttpSession session;

    const HttpResponse response = awaitInEventLoop(session.send(getRequest(server, QStringLiteral("/api/tags")), {}));

    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.body, QByteArray("moved"));
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(PrivateHttpSessionTest, NothingIsKeptOrAddedBetweenRequests)
{
    TemporaryFolder home;
    // A stored login for the loopback host sits in a temporary HOME, so an Authorization header on
    // either request would show the session had read it.
    home.write(QStringLiteral(".netrc"), "machine 127.0.0.1 login someone password secret\n");
    const ScopedEnvironment homeFolder("HOME", home.path().toUtf8());
    FakeOllamaServer server;
    server.answer("/api/tags", FakeOllamaServer::Reply{200, "{}", {{"Set-Cookie", "session=abc; Path=/"}}});
    const PrivateHttpSession session;

    awaitInEventLoop(session.send(getRequest(server, QStringLiteral("/api/tags")), {}));
    awaitInEventLoop(session.send(getRequest(server, QStringLiteral("/api/tags")), {}));

    const std::vector<FakeOllamaServer::Request> received = server.received();
    ASSERT_EQ(received.size(), 2u);
    // The first reply set a cookie, and the second request must not send it back.
    EXPECT_FALSE(received[1].hasHeader("Cookie"));
    EXPECT_FALSE(received[1].hasHeader("Authorization"));
    EXPECT_FALSE(received[0].hasHeader("Authorization"));
}

TEST(PrivateHttpSessionTest, AProxyFromTheEnvironmentIsNeverUsed)
{
    FakeOllamaServer server;
    FakeOllamaServer proxy;
    const QByteArray proxyAddress = proxy.endpoint().toString().toUtf8();
    // Both the lower-case and the all-protocol variables point at a second fake server, so any
    // proxied request would appear in its received list.
    const ScopedEnvironment lower("http_proxy", proxyAddress);
    const ScopedEnvironment all("ALL_PROXY", proxyAddress);
    const PrivateHttpSession session;

    const HttpResponse response = awaitInEventLoop(session.send(getRequest(server, QStringLiteral("/api/tags")), {}));

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_TRUE(proxy.received().empty());
}

TEST(PrivateHttpSessionTest, APostCarriesItsBodyAndHeaders)
{
    FakeOllamaServer server;
    server.installModel("nomic-embed-text");
    HttpRequest request = getRequest(server, QStringLiteral("/api/show"));
    request.method = HttpRequest::Method::Post;
    request.headers = {{"Content-Type", "application/json"}};
    // Large enough that libcurl would otherwise wait for a "100 Continue".
    request.body = QByteArray(R"({"model":"nomic-embed-text","padding":")") + QByteArray(4096, 'x') + "\"}";

    const HttpResponse response = awaitInEventLoop(PrivateHttpSession().send(request, {}));

    EXPECT_EQ(response.status, 200);
    const std::vector<FakeOllamaServer::Request> received = server.received("/api/show");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(QByteArray::fromStdString(received[0].body), request.body);
    EXPECT_EQ(received[0].headers.find("Content-Type")->second, "application/json");
}

// A reply slower than 200 ms times out, the broken reply and a refused connection count as Failed,
// and a peer that sends bytes that are not HTTP counts as NotHttp.
TEST(PrivateHttpSessionTest, AnExchangeWithoutAnHttpAnswerFailsByItsKind)
{
    FakeOllamaServer server;
    server.answer("/slow", FakeOllamaServer::Reply{200, "{}", {}, 10min});
    server.answer("/broken", FakeOllamaServer::Reply{200, R"({"models":[{"name":"a"},{"name":"b"}]})", {}, {}, true});
    QTcpServer notHttp;
    ASSERT_TRUE(notHttp.listen(QHostAddress::LocalHost));
    // For each connection, the listener writes one line that is not an HTTP status line and then
    // closes, so the session receives data but no HTTP answer.
    QObject::connect(&notHttp, &QTcpServer::newConnection, [&notHttp] {
        QTcpSocket *socket = notHttp.nextPendingConnection();
        socket->write("SSH-2.0-OpenSSH_9.2\r\n");
        socket->disconnectFromHost();
    });
    // Only the slow exchange is cut short: a loaded machine can take longer than that to
    // answer the others at once.
    const PrivateHttpSession shortSession(200ms);
    const PrivateHttpSession session;
    HttpRequest toNotHttp;
    toNotHttp.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/tags").arg(notHttp.serverPort()));
    toNotHttp.timeout = 10s;

    EXPECT_EQ(failureKind(shortSession.send(getRequest(server, QStringLiteral("/slow")), {})),
              HttpTransportError::Kind::TimedOut);
    EXPECT_EQ(failureKind(session.send(getRequest(server, QStringLiteral("/broken")), {})),
              HttpTransportError::Kind::Failed);
    EXPECT_EQ(failureKind(session.send(toNotHttp, {})), HttpTransportError::Kind::NotHttp);
    // Once the server is stopped, nothing listens on its port and the connection itself fails.
    server.stop();
    EXPECT_EQ(failureKind(session.send(getRequest(server, QStringLiteral("/api/tags")), {})),
              HttpTransportError::Kind::Failed);
}

TEST(PrivateHttpSessionTest, CancellingStopsARequestThatIsWaiting)
{
    FakeOllamaServer server;
    server.answer("/api/tags", FakeOllamaServer::Reply{200, "{}", {}, 10min});
    const PrivateHttpSession session;
    CancellationSource source;

    // The ten-minute time-out means only the cancellation can end this request within the test.
    QCoro::Task<HttpResponse> waiting
        = session.send(getRequest(server, QStringLiteral("/api/tags"), 10min), source.token());
    // Cancels only after the server holds the request, so the request being cancelled is one in
    // flight rather than one not yet sent.
    drainEventLoop([&server] { return !server.received().empty(); });
    source.cancel();

    EXPECT_THROW(awaitInEventLoop(std::move(waiting)), CancellationError);
}

TEST(PrivateHttpSessionTest, WaitingRequestsLeaveTheBackgroundThreadsFree)
{
    FakeOllamaServer server;
    server.answer("/api/tags", FakeOllamaServer::Reply{200, "{}", {}, 10min});
    const PrivateHttpSession session;
    CancellationSource source;
    std::vector<QCoro::Task<HttpResponse>> waiting;
    for (int request = 0; request < 3; ++request)
        waiting.push_back(session.send(getRequest(server, QStringLiteral("/api/tags"), 10min), source.token()));
    drainEventLoop([&server] { return server.received().size() == 3; });

    auto work = withBackgroundWork([] { return 42; });
    EXPECT_EQ(awaitInEventLoop(std::move(work)), 42);

    source.cancel();
    for (QCoro::Task<HttpResponse> &request : waiting)
        EXPECT_THROW(awaitInEventLoop(std::move(request)), CancellationError);
}

TEST(PrivateHttpSessionTest, ALoopbackNameThatResolvesOffTheComputerIsNeverConnected)
{
    // An address of this computer that is not a loopback one stands for any address off it:
    // a listener there would take the request if the name's answer were trusted.
    QHostAddress outside;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            outside = address;
            break;
        }
    }
    if (outside.isNull())
        GTEST_SKIP() << "This computer has no address but loopback ones.";
    QTcpServer listener;
    // Listening on every IPv4 address means a connection to the outside address would be accepted,
    // and the check below would see it.
    ASSERT_TRUE(listener.listen(QHostAddress::AnyIPv4));
    const QString port = QString::number(listener.serverPort());

    // Entries of the form name:port:address fix what the name resolves to; here localhost points
    // at a non-loopback address of this computer, and the session must refuse to connect.
    const PrivateHttpSession elsewhere(10s, {QStringLiteral("localhost:") + port + u':' + outside.toString()});
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://localhost:") + port + QStringLiteral("/api/tags"));
    request.timeout = 10s;
    EXPECT_EQ(failureKind(elsewhere.send(request, {})), HttpTransportError::Kind::Failed);
    // Lets any connection that did arrive be registered before the listener is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections());

    // The same name pointed at a loopback address is answered.
    FakeOllamaServer server;
    const QString serverPort = QString::number(server.endpoint().port());
    const PrivateHttpSession here(10s, {QStringLiteral("localhost:") + serverPort + QStringLiteral(":127.0.0.1")});
    request.url = QUrl(QStringLiteral("http://localhost:") + serverPort + QStringLiteral("/api/tags"));
    EXPECT_EQ(awaitInEventLoop(here.send(request, {})).status, 200);
}
