/*
 * Builds the WordPerfect preview widget by filling a FormattedDocumentKind with this format's page
 * source, title and log labels and handing it to FormattedDocumentPreview. By default the page
 * comes from the shared WordPerfectPreviewCache.
 */
#include "WordPerfectPreviewView.h"

#include "WordPerfectPreviewCache.h"

const QString WordPerfectPreviewView::preparingTitle = QStringLiteral("Preparing WordPerfect preview…");

namespace {

// The default page source: every view asks the one shared cache, so views of the same document
// join one conversion.
QCoro::Task<QString> cachedPage(QString path, CancellationToken token)
{
    co_return co_await WordPerfectPreviewCache::shared().previewHTMLURL(std::move(path), std::move(token));
}

}

WordPerfectPreviewView::WordPerfectPreviewView(MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog,
                                               PreviewPageRequest::Source source, QWidget *parent)
    : FormattedDocumentPreview(previewKind(std::move(source)), std::move(onMatchStateChange), std::move(onDebugLog),
                               parent)
{
    setObjectName(QStringLiteral("wordPerfectPreview"));
}

FormattedDocumentKind WordPerfectPreviewView::previewKind(PreviewPageRequest::Source source)
{
    FormattedDocumentKind kind;
    // A source that tests false means none was given, and the shared cache is used.
    kind.source = source ? std::move(source) : PreviewPageRequest::Source(&cachedPage);
    kind.preparingTitle = preparingTitle;
    kind.reportsNoMatchesOnLoad = true;
    kind.failureLogPrefix = QStringLiteral("WordPerfect formatting unavailable: ");
    kind.logCategory = QStringLiteral("WordPerfectPreview");
    kind.loadFailureLabel = QStringLiteral("WordPerfect preview failed");
    kind.searchFailureLabel = QStringLiteral("WordPerfect preview search failed");
    return kind;
}
