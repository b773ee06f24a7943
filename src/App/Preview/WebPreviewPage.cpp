#include "WebPreviewPage.h"

#include "EmailRemoteContentBlocker.h"

namespace {

bool isSameAddress(const QUrl &url, const QUrl &expected)
{
    if (url.isLocalFile() || expected.isLocalFile())
        return url.isLocalFile() && expected.isLocalFile() && url.toLocalFile() == expected.toLocalFile();
    return url.toString(QUrl::FullyEncoded) == expected.toString(QUrl::FullyEncoded);
}

}

WebPreviewPage::WebPreviewPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_requestFilter(new EmailRemoteContentBlocker(EmailRemoteContentBlocker::FileRequests::pageFolderOnly, this))
{
    setUrlRequestInterceptor(m_requestFilter);
}

void WebPreviewPage::expectNavigation(const QUrl &url)
{
    m_expected = url;
    m_expectsHtml = false;
    m_lastRequested = url;
    m_lastRequestedHtml = false;
}

void WebPreviewPage::expectHtml()
{
    m_expected.reset();
    m_expectsHtml = true;
    m_lastRequested = QUrl();
    m_lastRequestedHtml = true;
}

bool WebPreviewPage::isExpectedLoad(const QUrl &finished) const
{
    if (m_lastRequestedHtml)
        return finished.scheme() == u"data";
    return isSameAddress(finished, m_lastRequested);
}

bool WebPreviewPage::allowsNavigation(const QUrl &url, NavigationType type, bool isMainFrame,
                                      const std::optional<QUrl> &expected, bool expectsHtml)
{
    // Loads started through the page's own interface come as typed (or other); everything a
    // document can start itself has a type of its own, or happens in a sub-frame.
    if (!url.isValid() || !isMainFrame || (type != NavigationTypeTyped && type != NavigationTypeOther))
        return false;
    if (expectsHtml)
        return url.scheme() == u"data";
    return expected && isSameAddress(url, *expected);
}

bool WebPreviewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!allowsNavigation(url, type, isMainFrame, m_expected, m_expectsHtml)) {
        emit navigationRefused(url);
        return false;
    }
    // Once: a meta refresh to the same address is the document's doing, not the preview's.
    m_expected.reset();
    m_expectsHtml = false;
    return true;
}

QWebEnginePage *WebPreviewPage::createWindow(WebWindowType)
{
    return nullptr;
}
