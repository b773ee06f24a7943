#pragma once

#include "FormattedDocumentPreview.h"

// A WordPerfect document (.wpd) as wpd2html converts it, from the WordPerfect preview cache.
// While the page is made a full-size spinner "Preparing WordPerfect preview…" stands alone,
// and each new document first reports no matches.
class WordPerfectPreviewView final : public FormattedDocumentPreview {
    Q_OBJECT

public:
    static const QString preparingTitle;

    // source: the application's WordPerfect preview cache when none is given.
    WordPerfectPreviewView(MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog = {},
                           PreviewPageRequest::Source source = {}, QWidget *parent = nullptr);

    static FormattedDocumentKind previewKind(PreviewPageRequest::Source source = {});
};
