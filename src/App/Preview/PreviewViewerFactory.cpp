/*
 * Maps each PreviewViewerKind to its viewer class. make builds the viewer with a match-state
 * callback and a debug log whose lines carry a prefix. update turns the kind-neutral
 * PreviewViewerUpdate into that viewer's own input and hands it over. update downcasts with
 * static_cast, so it must get the same kind that made the viewer. findInput and textBackedInput
 * share the field copying across the input types.
 */
#include "PreviewViewerFactory.h"

#include "EmailPreviewView.h"
#include "PresentationPreviewView.h"
#include "SearchablePdfPreview.h"
#include "SearchableTextPreview.h"
#include "WordDocumentPreviewView.h"
#include "WordPerfectPreviewView.h"

#include <QUrl>

PreviewViewerFactory::PreviewViewerFactory(MatchStateCallback onMatchStateChange, DebugLogFactory debugLog)
    : m_onMatchStateChange(std::move(onMatchStateChange))
    , m_debugLog(std::move(debugLog))
{
}

std::function<void(const QString &message)> PreviewViewerFactory::debugLog(const char *prefix) const
{
    // Without a factory, each viewer gets an empty function.
    if (!m_debugLog)
        return {};
    return m_debugLog(QString::fromLatin1(prefix));
}

QWidget *PreviewViewerFactory::make(PreviewViewerKind kind) const
{
    // The callback is copied into each lambda by value, so the viewers' callbacks hold no
    // reference to the factory.
    const MatchStateCallback report = m_onMatchStateChange;
    // Viewers other than PDF always report false for textLayerEmpty.
    const auto reportMatches = [report](qint64 total, std::optional<qint64> current) {
        if (report)
            report(total, current, false);
    };
    switch (kind) {
    case PreviewViewerKind::pdf:
        return new SearchablePdfPreview(
            [report](qint64 total, std::optional<qint64> current, bool textLayerEmpty) {
                if (report)
                    report(total, current, textLayerEmpty);
            },
            debugLog("PDF: "));
    case PreviewViewerKind::presentation:
        return new PresentationPreviewView(reportMatches, debugLog("PPT: "), m_pageSources.presentations);
    case PreviewViewerKind::email:
        return new EmailPreviewView(reportMatches, debugLog("EMAIL: "));
    case PreviewViewerKind::wordPerfect:
        return new WordPerfectPreviewView(reportMatches, debugLog("WPD: "), m_pageSources.wordPerfect);
    case PreviewViewerKind::wordDocument:
        return new WordDocumentPreviewView(reportMatches, debugLog("WORD: "), m_pageSources.wordDocuments);
    case PreviewViewerKind::text:
        // Text, and any value not handled above, falls through to the text viewer after the
        // switch.
        break;
    }
    return new SearchableTextPreview(reportMatches);
}

namespace {

// The fields every viewer's input has: the find, its navigation and the zoom.
template<typename Input>
Input findInput(const PreviewViewerUpdate &update)
{
    Input input;
    input.highlightTerms = update.highlightTerms;
    input.searchQuery = update.searchQuery;
    input.navigationAction = update.navigationAction;
    input.commandVersion = update.commandVersion;
    input.zoomLevel = update.zoomLevel;
    return input;
}

// The text, presentation and formatted inputs also carry the text that stands in.
template<typename Input>
Input textBackedInput(const PreviewViewerUpdate &update)
{
    auto input = findInput<Input>(update);
    input.fallbackText = update.fallbackText;
    return input;
}

}

SearchablePdfPreviewInput PreviewViewerFactory::pdfInput(const PreviewViewerUpdate &update)
{
    auto input = findInput<SearchablePdfPreviewInput>(update);
    input.path = update.path;
    return input;
}

void PreviewViewerFactory::update(PreviewViewerKind kind, QWidget &viewer, const PreviewViewerUpdate &update)
{
    switch (kind) {
    // The cast is unchecked: a viewer made for another kind gives undefined behavior.
    case PreviewViewerKind::pdf:
        static_cast<SearchablePdfPreview &>(viewer).setInput(pdfInput(update));
        return;
    case PreviewViewerKind::presentation: {
        auto input = textBackedInput<PresentationPreviewInput>(update);
        input.path = update.path;
        static_cast<PresentationPreviewView &>(viewer).setInput(input);
        return;
    }
    case PreviewViewerKind::email: {
        auto input = findInput<WebPreviewInput>(update);
        // The email viewer gets a file URL built from the path and no fallback text.
        input.url = QUrl::fromLocalFile(update.path);
        static_cast<EmailPreviewView &>(viewer).setInput(input);
        return;
    }
    case PreviewViewerKind::wordPerfect:
    // Both word-processor kinds take the same input through the FormattedDocumentPreview type.
    case PreviewViewerKind::wordDocument: {
        auto input = textBackedInput<FormattedDocumentPreviewInput>(update);
        input.path = update.path;
        static_cast<FormattedDocumentPreview &>(viewer).setInput(input);
        return;
    }
    case PreviewViewerKind::text:
        break;
    }
    static_cast<SearchableTextPreview &>(viewer).setInput(textBackedInput<SearchableTextPreviewInput>(update));
}
