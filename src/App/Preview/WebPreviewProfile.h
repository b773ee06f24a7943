#pragma once

#include <QPointer>

class QWebEngineProfile;
class QWebEngineSettings;
class EmailRemoteContentBlocker;
class WebPreviewSchemeHandler;

// The process's one web profile for previews: off the record (nothing kept on disk: no
// cache, cookies or storage), with a request filter that blocks every remote scheme for
// every page, and the handler of the engine's own scheme. Made on first use, on the main
// thread, and kept until the application ends.
class WebPreviewProfile final {
public:
    static WebPreviewProfile &shared();

    QWebEngineProfile *profile() const;
    WebPreviewSchemeHandler *schemeHandler() const;
    // Whether the filter and the scheme are in place; without them no preview may show a page.
    bool isLockedDown() const { return m_isLockedDown; }

    // Starts the web engine ahead of the first preview page: the profile, and once a page that
    // loads an empty document and goes, so the engine's one-time start (its processes and its
    // first page) is over before a preview needs it. Returns at once after the first call.
    static void warmUp();

    // Page JavaScript, plugins, remote access from local pages, file access from file pages,
    // navigation on drop, prefetching, link auditing, icons and error pages all off.
    static void lockDown(QWebEngineSettings &settings);

private:
    WebPreviewProfile();

    QPointer<QWebEngineProfile> m_profile;
    QPointer<WebPreviewSchemeHandler> m_schemeHandler;
    QPointer<EmailRemoteContentBlocker> m_requestFilter;
    bool m_isLockedDown = false;
    bool m_isWarm = false;
};
