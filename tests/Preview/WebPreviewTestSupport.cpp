/*
 * Helpers the preview tests share: a wait that runs a real event loop, and JavaScript evaluation
 * and page loading that block on it. Also here are a local TCP listener that counts what reaches
 * it, and an unguarded browser for the controls. evaluate, loadHtml and loadUrl all wait through
 * waitUntil, so they share its deadline and its handling of deferred deletes.
 */
#include "WebPreviewTestSupport.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace WebPreviewTestSupport {

// A running event loop, as the application's: the engine's browser side works in many short
// hops through the main thread, and QTest's waits sleep 10 ms between their rounds of events,
// which stretches a page load from milliseconds to seconds.
bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    // Returns at once, without building a loop, when the condition already holds.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    // Polls every millisecond, so the wait ends soon after the condition turns true rather than on
    // QTest's coarser rounds.
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // What QTest's waits do too: objects let go of in the test are deleted meanwhile.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(milliseconds);
    loop.exec();
    // Checked once more after the loop ends, so a condition that turned true just as the deadline
    // fired still counts; false means the time ran out.
    return condition();
}

QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    // Shared so the callback, which may run after evaluate has timed out and returned, still
    // writes to live storage. The optional tells "no answer yet" apart from a null QVariant
    // answer.
    auto result = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(script, QWebEngineScript::ApplicationWorld,
                       [result](const QVariant &value) { *result = value; });
    waitUntil([&] { return result->has_value(); });
    // On timeout the result is an invalid QVariant.
    return result->value_or(QVariant());
}

namespace {

bool waitForLoad(QWebEnginePage &page, const std::function<void()> &start)
{
    // The spy is set up before start, so a load that finishes at once is caught. The result
    // reports only whether loadFinished arrived, not whether the load succeeded.
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    start();
    return waitUntil([&] { return !finished.isEmpty(); });
}

}

bool loadHtml(QWebEnginePage &page, const QString &html)
{
    return waitForLoad(page, [&] { page.setHtml(html, QUrl()); });
}

bool loadUrl(QWebEnginePage &page, const QUrl &url)
{
    return waitForLoad(page, [&] { page.load(url); });
}

ConnectionTrap::ConnectionTrap()
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several pending sockets, so the loop drains them
        // all.
        while (QTcpSocket *socket = nextPendingConnection()) {
            ++m_accepted;
            // The socket is the context object, so the handler goes away with the socket.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                // Keeps the text up to the first carriage return, which is the request line. With
                // none, indexOf gives -1 and left(-1) keeps the whole read.
                m_requestLines.append(QString::fromLatin1(request.left(request.indexOf('\r'))));
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: "
                              "close\r\n\r\n");
                socket->disconnectFromHost();
            });
            // deleteLater runs when deferred deletes are processed, which waitUntil does on every
            // poll.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Port 0 lets the system pick a free port. The result is not checked here; isListening reports
    // it.
    listen(QHostAddress::LocalHost, 0);
}

QString ConnectionTrap::address(const QString &path) const
{
    return address(QStringLiteral("http"), path);
}

QString ConnectionTrap::address(const QString &scheme, const QString &path) const
{
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(serverPort()) + u'/' + path;
}

UnguardedBrowser::UnguardedBrowser()
{
    // A QWebEngineProfile built with no storage name is off the record.
    profile = new QWebEngineProfile();
    view = new QWebEngineView();
    // The page is a child of the view, so deleting the view deletes the page.
    page = new QWebEnginePage(profile, view);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    view->setPage(page);
    view->resize(800, 600);
    view->show();
}

UnguardedBrowser::~UnguardedBrowser()
{
    // The view, and with it the page, goes first, because a profile has to outlive the pages that
    // use it.
    delete view;
    delete profile;
}

}
