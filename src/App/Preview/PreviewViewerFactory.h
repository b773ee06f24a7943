#pragma once

#include "PreviewNavigationAction.h"
#include "PreviewPageSources.h"
#include "PreviewViewerKind.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
struct SearchablePdfPreviewInput;

// What a window hands its viewer on each update, whatever the viewer's kind; each kind takes
// the fields it uses.
struct PreviewViewerUpdate {
    QString path;
    // The document's text as the text preview shows it, for the kinds that stand on it.
    QString fallbackText;
    QStringList highlightTerms;
    // The text of the find field.
    QString searchQuery;
    PreviewNavigationAction navigationAction = PreviewNavigationAction::next;
    qint64 commandVersion = -1;
    double zoomLevel = 1.0;
};

// Makes the viewer of each kind for a window that shows previews (the pane, Quick Preview) and
// hands it that window's updates, so that every window shows a kind of file the same way.
class PreviewViewerFactory {
public:
    // The find's match count and current match; for a PDF also whether its pages hold no text.
    using MatchStateCallback = std::function<void(qint64 total, std::optional<qint64> current, bool textLayerEmpty)>;
    // The console callback of a viewer whose lines start with prefix.
    using DebugLogFactory = std::function<std::function<void(const QString &message)>(const QString &prefix)>;

    // Either may be empty: match states are then dropped, and nothing is logged.
    PreviewViewerFactory(MatchStateCallback onMatchStateChange = {}, DebugLogFactory debugLog = {});

    void setPageSources(PreviewPageSources sources) { m_pageSources = std::move(sources); }

    // A new viewer of kind; the caller owns it.
    QWidget *make(PreviewViewerKind kind) const;

    // Hands viewer, made by make(kind), the update.
    static void update(PreviewViewerKind kind, QWidget &viewer, const PreviewViewerUpdate &update);
    // The PDF viewer's input for update, for a window that adds the passage's fields.
    static SearchablePdfPreviewInput pdfInput(const PreviewViewerUpdate &update);

private:
    std::function<void(const QString &message)> debugLog(const char *prefix) const;

    MatchStateCallback m_onMatchStateChange;
    DebugLogFactory m_debugLog;
    PreviewPageSources m_pageSources;
};
