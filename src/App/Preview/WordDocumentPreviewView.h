#pragma once

#include "FormattedDocumentPreview.h"

// A Word document (.doc, .docx) as LibreOffice renders it, from the Word document preview
// cache. While the page is made, its extracted text shows at once under a spinner and
// "Preparing formatted preview…", so it can be read and searched meanwhile.
class WordDocumentPreviewView final : public FormattedDocumentPreview {
    Q_OBJECT

public:
    // source: the application's Word document preview cache when none is given.
    WordDocumentPreviewView(MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog = {},
                            PreviewPageRequest::Source source = {}, QWidget *parent = nullptr);

    static FormattedDocumentKind previewKind(PreviewPageRequest::Source source = {});
};
