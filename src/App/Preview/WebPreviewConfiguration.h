#pragma once

#include "WebPreviewContent.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class QWebEngineSettings;
class QWebEngineView;

// How one kind of web preview makes its page and labels its log lines. Every hook runs on
// the main thread; the loader may await work elsewhere.
struct WebPreviewConfiguration {
    // Category word of every log line of this preview.
    QString logCategory;
    // First words of the log line when a load fails.
    QString loadFailureLabel;
    // First words of the log line when the find script fails.
    QString searchFailureLabel;
    // Applied to the page's settings after the engine's own lock-down, before the page shows
    // anything. It may tighten them further; the engine's own restrictions are applied again
    // afterwards, so it cannot loosen them.
    std::function<void(QWebEngineSettings &)> configureWebViewConfiguration;
    // Applied once to the new view, right after it is made.
    std::function<void(QWebEngineView &)> customizeWebView;
    // Run once per coordinator before its first load; false stops the load with "Safe preview
    // is unavailable. Try again later.".
    std::function<QCoro::Task<bool>(QWebEngineView &)> prepare;
    // The page for the file at the URL; throws a MaroviError whose sentence the error page shows.
    std::function<QCoro::Task<WebPreviewContent>(QUrl)> loadContent;
};
