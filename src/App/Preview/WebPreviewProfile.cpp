/*
 * Builds the process's single preview profile on the first call to shared() and hands out its
 * profile and scheme handler. The constructor readies the engine first, then makes the profile and
 * gives it an in-memory cache, no persistent cookies, no spell check and locked-down settings. It
 * then installs a profile-wide request filter and, if the scheme is registered, the scheme
 * handler. m_isLockedDown records whether the result is both off the record and serving the
 * scheme. warmUp reuses this profile for one throwaway page, so it only ever warms a profile that
 * is locked down.
 */
#include "WebPreviewProfile.h"

#include "EmailRemoteContentBlocker.h"
#include "WebPreviewPage.h"
#include "WebPreviewSchemeHandler.h"
#include "WebPreviewStartup.h"

#include "Support/SystemLog.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <utility>

WebPreviewProfile &WebPreviewProfile::shared()
{
    // A function-local static, so it is constructed on the first call only and every later call
    // returns the same object.
    static WebPreviewProfile instance;
    return instance;
}

WebPreviewProfile::WebPreviewProfile()
{
    // Has to run before the QWebEngineProfile below, because the deferred share context must exist
    // before any engine object is made.
    WebPreviewStartup::prepareEngine();
    // Without a storage name the profile is off the record. It lives as long as the
    // application, which outlives every preview page.
    m_profile = new QWebEngineProfile(QCoreApplication::instance());
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    lockDown(*m_profile->settings());

    // At profile level, file requests are left to each page; WebPreviewPage installs its own
    // filter that allows only the page's folder. The profile is the parent, so the filter goes
    // with it.
    m_requestFilter = new EmailRemoteContentBlocker(EmailRemoteContentBlocker::FileRequests::leftToThePage, m_profile);
    m_profile->setUrlRequestInterceptor(m_requestFilter);
    m_schemeHandler = new WebPreviewSchemeHandler(m_profile);
    // The scheme can only be registered before the QApplication exists, so if that step was
    // skipped the handler is never installed.
    if (WebPreviewSchemeHandler::isRegistered())
        m_profile->installUrlSchemeHandler(WebPreviewSchemeHandler::schemeName().toLatin1(), m_schemeHandler);
    // Read back from the profile rather than assumed, so a failed install leaves m_isLockedDown
    // false and no preview may show a page.
    m_isLockedDown
        = m_profile->isOffTheRecord()
        && m_profile->urlSchemeHandler(WebPreviewSchemeHandler::schemeName().toLatin1()) == m_schemeHandler;
    if (!m_isLockedDown)
        writeSystemLog(QStringLiteral("WebPreview: the web preview profile could not be locked down"));
}

void WebPreviewProfile::warmUp()
{
    WebPreviewProfile &shared = WebPreviewProfile::shared();
    // std::exchange sets m_isWarm and returns its old value, so only the first call goes on; a
    // profile that is not locked down is marked warm but gets no page.
    if (std::exchange(shared.m_isWarm, true) || !shared.m_isLockedDown)
        return;
    // A preview's own kind of page, locked down alike; it shows nothing and goes when loaded.
    auto *page = new WebPreviewPage(shared.m_profile, shared.m_profile);
    lockDown(*page->settings());
    // The page deletes itself on loadFinished, whether the load succeeded or not.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, &QObject::deleteLater);
    // Without this the page's own navigation check would refuse the data: load that setHtml
    // starts.
    page->expectHtml();
    page->setHtml(QString(), QUrl());
}

QWebEngineProfile *WebPreviewProfile::profile() const
{
    return m_profile;
}

WebPreviewSchemeHandler *WebPreviewProfile::schemeHandler() const
{
    return m_schemeHandler;
}

void WebPreviewProfile::lockDown(QWebEngineSettings &settings)
{
    using S = QWebEngineSettings;
    for (const S::WebAttribute attribute :
         {S::JavascriptEnabled, S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard,
          S::JavascriptCanPaste, S::LocalStorageEnabled, S::LocalContentCanAccessRemoteUrls,
          S::LocalContentCanAccessFileUrls, S::HyperlinkAuditingEnabled, S::ErrorPageEnabled, S::PluginsEnabled,
          S::FullScreenSupportEnabled, S::ScreenCaptureEnabled, S::WebGLEnabled, S::Accelerated2dCanvasEnabled,
          S::AutoLoadIconsForPage, S::TouchIconsEnabled, S::FocusOnNavigationEnabled, S::AllowRunningInsecureContent,
          S::AllowGeolocationOnInsecureOrigins, S::AllowWindowActivationFromJavaScript, S::DnsPrefetchEnabled,
          S::PdfViewerEnabled, S::NavigateOnDropEnabled})
        settings.setAttribute(attribute, false);
    // These two restrict when on.
    settings.setAttribute(S::PlaybackRequiresUserGesture, true);
    settings.setAttribute(S::WebRTCPublicInterfacesOnly, true);
    settings.setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}
