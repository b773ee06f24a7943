#pragma once

#include "WebPreviewView.h"

// An Outlook message file (.olk15Message) shown as its own HTML body under a header block
// naming subject, sender, recipients and sending time, in the locked-down web engine with
// find and term highlights, on a light page whatever the application's appearance. The
// header fields come from Outlook's database when the message lies in a copied profile.
class EmailPreviewView final : public WebPreviewView {
    Q_OBJECT

public:
    explicit EmailPreviewView(WebPreviewCoordinator::MatchStateCallback onMatchStateChange,
                              WebPreviewCoordinator::DebugLogCallback onDebugLog = {}, QWidget *parent = nullptr);

    static WebPreviewConfiguration previewConfiguration();
};
