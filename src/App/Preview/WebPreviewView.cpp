/*
 * Builds the coordinator in the initializer, asks it for its view and fills the widget with that
 * view at zero margins. setInput then forwards each pane input to update. Because the view is held
 * in a QPointer, a view destroyed elsewhere turns setInput into a no-op.
 */
#include "WebPreviewView.h"

#include <QVBoxLayout>
#include <QWebEngineView>

WebPreviewView::WebPreviewView(WebPreviewConfiguration configuration,
                               WebPreviewCoordinator::MatchStateCallback onMatchStateChange,
                               WebPreviewCoordinator::DebugLogCallback onDebugLog, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(std::make_unique<WebPreviewCoordinator>(std::move(configuration), std::move(onMatchStateChange),
                                                            std::move(onDebugLog)))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWebEngineView *view = m_coordinator->makeView(this);
    view->setObjectName(QStringLiteral("webPreviewPage"));
    layout->addWidget(view);
    m_webView = view;
}

// m_coordinator is a member, so it is destroyed only after this body has run, which gives the
// order described below.
WebPreviewView::~WebPreviewView()
{
    // The page goes before the coordinator that answers its signals.
    delete m_webView;
}

QWebEngineView *WebPreviewView::webView() const
{
    // makeView returned a QWebEngineView, so the cast holds; the result is null once the view is
    // gone.
    return static_cast<QWebEngineView *>(m_webView.data());
}

void WebPreviewView::setInput(const WebPreviewInput &input)
{
    // Skips the update when the view no longer exists.
    if (QWebEngineView *view = webView())
        m_coordinator->update(input.url, input.searchQuery, input.highlightTerms, input.navigationAction,
                              input.commandVersion, input.zoomLevel, *view);
}
