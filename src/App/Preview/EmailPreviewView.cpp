/*
 * Builds the configuration the shared web preview runs an e-mail with, then hands it and the two
 * callbacks to WebPreviewView. The configuration gives the view a light palette, checks that the
 * shared web profile is locked down before anything loads, and supplies a loader that turns the
 * message file behind the requested URL into an HTML page. The loader passes the page on as
 * content, not as a URL for the engine to open.
 */
#include "EmailPreviewView.h"

#include "EmailMessagePage.h"
#include "WebPreviewProfile.h"

#include "Support/EventLoopYield.h"
#include "Support/WithUserInitiatedWork.h"

#include <QPalette>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The URL becomes a local path before it goes to the reading lambda, so the lambda holds only a
// QString and not the URL.
QCoro::Task<WebPreviewContent> loadEmail(QUrl url)
{
    auto reading = withUserInitiatedWork(
        [path = url.toLocalFile()](const CancellationToken &token) { return EmailMessagePage::extractEmailHTML(path, token); });
    QString html = co_await std::move(reading);
    co_return WebPreviewContent::html(std::move(html));
}

// Gives the event loop one turn first, then reports whether the shared profile is locked down.
QCoro::Task<bool> requireLockedDownProfile(QWebEngineView *)
{
    co_await yieldToEventLoop();
    co_return WebPreviewProfile::shared().isLockedDown();
}

// A mail is written for a light page: its own colours assume one.
void showLight(QWebEngineView &view)
{
    // The window and base roles are set to white and the text roles to a dark grey, and the page's
    // own background is set too.
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(0x22, 0x22, 0x22));
    palette.setColor(QPalette::WindowText, QColor(0x22, 0x22, 0x22));
    view.setPalette(palette);
    view.page()->setBackgroundColor(Qt::white);
}

}

WebPreviewConfiguration EmailPreviewView::previewConfiguration()
{
    WebPreviewConfiguration configuration;
    configuration.logCategory = QStringLiteral("EmailPreview");
    configuration.loadFailureLabel = QStringLiteral("Email preview failed");
    configuration.searchFailureLabel = QStringLiteral("Email search JS failed");
    // Each hook is a lambda that captures nothing, so the configuration holds no reference to a
    // view.
    configuration.customizeWebView = [](QWebEngineView &view) { showLight(view); };
    configuration.prepare = [](QWebEngineView &view) { return requireLockedDownProfile(&view); };
    configuration.loadContent = [](QUrl url) { return loadEmail(std::move(url)); };
    return configuration;
}

EmailPreviewView::EmailPreviewView(WebPreviewCoordinator::MatchStateCallback onMatchStateChange,
                                   WebPreviewCoordinator::DebugLogCallback onDebugLog, QWidget *parent)
    : WebPreviewView(previewConfiguration(), std::move(onMatchStateChange), std::move(onDebugLog), parent)
{
    setObjectName(QStringLiteral("emailPreview"));
}
