#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <optional>

class EmailRemoteContentBlocker;

// A preview's page. It goes only where its preview sends it: each load the preview starts is
// let through once, in the main frame, and every other navigation — a link, a form, a
// reload, a step back or forward, a redirect, a meta refresh, anything in a sub-frame — is
// cancelled, so the page's address never changes behind the preview's back. It opens no
// windows.
class WebPreviewPage final : public QWebEnginePage {
    Q_OBJECT

public:
    explicit WebPreviewPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // The next navigation to url is the preview's own; the one before, if still pending, is not.
    void expectNavigation(const QUrl &url);
    // The same for HTML text, which the engine loads as a data: address.
    void expectHtml();
    // Whether finished is the load the preview asked for last.
    bool isExpectedLoad(const QUrl &finished) const;

    EmailRemoteContentBlocker &requestFilter() const { return *m_requestFilter; }

    // Whether a navigation to url of type, in the main frame or not, is the one expected.
    static bool allowsNavigation(const QUrl &url, NavigationType type, bool isMainFrame,
                                 const std::optional<QUrl> &expected, bool expectsHtml);

signals:
    // A navigation the page tried on its own was cancelled.
    void navigationRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    EmailRemoteContentBlocker *m_requestFilter;
    std::optional<QUrl> m_expected;
    bool m_expectsHtml = false;
    QUrl m_lastRequested;
    bool m_lastRequestedHtml = false;
};
