#pragma once

#include "WebPreviewCoordinator.h"
#include "WebPreviewInput.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// An Outlook message file (.olk15Message) shown as its own HTML body under a header block
// naming subject, sender, recipients and sending time, in the locked-down web engine with
// find and term highlights, on a light page whatever the application's appearance. The
// header fields come from Outlook's database when the message lies in a copied profile.
class EmailPreviewView final : public QWidget {
    Q_OBJECT

public:
    EmailPreviewView(WebPreviewCoordinator::MatchStateCallback onMatchStateChange,
                     WebPreviewCoordinator::DebugLogCallback onDebugLog = {}, QWidget *parent = nullptr);
    ~EmailPreviewView() override;

    void setInput(const WebPreviewInput &input);

    WebPreviewCoordinator &coordinator() const { return *m_coordinator; }
    QWebEngineView *webView() const;

    static WebPreviewConfiguration previewConfiguration();

private:
    std::unique_ptr<WebPreviewCoordinator> m_coordinator;
    QPointer<QWebEngineView> m_webView;
};
