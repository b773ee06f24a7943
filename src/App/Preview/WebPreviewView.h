#pragma once

#include "WebPreviewCoordinator.h"
#include "WebPreviewInput.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// A web preview as the pane holds it: one coordinator, configured for a kind of file, and the
// locked-down view it made, filling the widget. Each pane update goes through setInput.
class WebPreviewView : public QWidget {
    Q_OBJECT

public:
    WebPreviewView(WebPreviewConfiguration configuration, WebPreviewCoordinator::MatchStateCallback onMatchStateChange,
                   WebPreviewCoordinator::DebugLogCallback onDebugLog = {}, QWidget *parent = nullptr);
    ~WebPreviewView() override;

    void setInput(const WebPreviewInput &input);

    WebPreviewCoordinator &coordinator() const { return *m_coordinator; }
    QWebEngineView *webView() const;

private:
    std::unique_ptr<WebPreviewCoordinator> m_coordinator;
    QPointer<QWidget> m_webView;
};
