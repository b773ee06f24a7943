/*
 * Sets up a FormattedDocumentPreview for Word documents. previewKind fills in its log names and
 * failure labels, and picks the page source. That source is the one the caller passed, or, when
 * none was passed, a coroutine that asks the Word-document cache for the preview HTML URL of a
 * path.
 */
#include "WordDocumentPreviewView.h"

#include "QuickLookHTMLPreviewCache.h"

namespace {

QCoro::Task<QString> cachedPage(QString path, CancellationToken token)
{
    // The path and token are taken by value, so they stay alive across the suspension.
    co_return co_await QuickLookHTMLPreviewCache::wordDocuments().previewHTMLURL(std::move(path), std::move(token));
}

}

WordDocumentPreviewView::WordDocumentPreviewView(MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog,
                                                 PreviewPageRequest::Source source, QWidget *parent)
    : FormattedDocumentPreview(previewKind(std::move(source)), std::move(onMatchStateChange), std::move(onDebugLog),
                               parent)
{
    setObjectName(QStringLiteral("wordDocumentPreview"));
}

FormattedDocumentKind WordDocumentPreviewView::previewKind(PreviewPageRequest::Source source)
{
    FormattedDocumentKind kind;
    // An empty source falls back to the cached Word-document page.
    kind.source = source ? std::move(source) : PreviewPageRequest::Source(&cachedPage);
    kind.reportsNoMatchesOnLoad = false;
    kind.failureLogPrefix = QStringLiteral("Word formatting unavailable: ");
    kind.logCategory = QStringLiteral("WordDocumentPreview");
    kind.loadFailureLabel = QStringLiteral("Word document preview generation failed");
    kind.searchFailureLabel = QStringLiteral("Word document search JS failed");
    return kind;
}
