#pragma once

#include <QAtomicInt>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace WebPreviewTestSupport {

// Waits, running the event loop, until condition holds or three minutes pass: a page of
// megabytes takes over a minute to load and lay out on a busy machine.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 180000);

// Evaluates script in the page's application world and waits for its value.
QVariant evaluate(QWebEnginePage &page, const QString &script);

// Loads html into the page (no base URL) or url, and waits for the load to finish.
bool loadHtml(QWebEnginePage &page, const QString &html);
bool loadUrl(QWebEnginePage &page, const QUrl &url);

// A listener on 127.0.0.1 at a port of the system's choosing that counts the connections it
// accepts and the request lines it reads, answering each with an empty page.
class ConnectionTrap : public QTcpServer {
    Q_OBJECT

public:
    ConnectionTrap();
    int acceptedConnections() const { return m_accepted; }
    QStringList requestLines() const { return m_requestLines; }
    // "http://127.0.0.1:<port>/" followed by path.
    QString address(const QString &path) const;
    // The same with the scheme replaced, for ws:, ftp: and the like.
    QString address(const QString &scheme, const QString &path) const;

private:
    int m_accepted = 0;
    QStringList m_requestLines;
};

// A view over a plain off-the-record profile with JavaScript on and no filter: what a page
// reaches when nothing holds it back. The positive control of every "nothing leaves" test.
struct UnguardedBrowser {
    UnguardedBrowser();
    ~UnguardedBrowser();
    QWebEngineProfile *profile = nullptr;
    QWebEngineView *view = nullptr;
    QWebEnginePage *page = nullptr;
};

}
