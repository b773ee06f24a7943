#pragma once

#include "PreviewPageSources.h"
#include "PreviewViewerFactory.h"
#include "PreviewViewerKind.h"

#include "Model/SearchResult.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DebugConsole;
class DesktopEmptyStateView;
class PreviewFooter;
class PreviewMagnification;
class PreviewMetadataHeader;
class PreviewPaneModel;
class PreviewSearchExcerpt;
class PreviewViewerArea;

// The right-hand column of the main window: the selected result's header, the passage of
// the search that matched, the document in the viewer its file type calls for, and the
// find, navigation and zoom footer; with nothing selected, an empty state above the footer.
//
// It loads nothing: it shows what the pane model publishes, hands every viewer the model's
// find query, commands and the zoom level, and routes the viewer's reports (matches, the
// page of the passage, diagnostic lines) back. A viewer lives as long as the same kind of
// viewer serves the selection and the model's content refresh token holds, so selecting
// another file of the same kind hands the existing viewer new inputs.
class PreviewPaneView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double zoomLevel READ zoomLevel WRITE setZoomLevel NOTIFY zoomLevelChanged)

public:
    // The model and the console belong to the main window and outlive the pane.
    PreviewPaneView(PreviewPaneModel *model, DebugConsole *debugConsole, QWidget *parent = nullptr);
    ~PreviewPaneView() override;

    const std::optional<SearchResult> &result() const { return m_result; }
    // None shows the empty state.
    void setResult(const std::optional<SearchResult> &result);
    // The terms every viewer colours: the search's highlight terms.
    const QStringList &highlightTerms() const { return m_highlightTerms; }
    void setHighlightTerms(const QStringList &terms);
    // The query of the search the person ran: it decides whether the excerpt shows and
    // whether the PDF viewer looks for the passage, and seeds a blank find field.
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    // 1.0 is 100 %. Kept as given, so a stored level out of range shows as it is; every
    // viewer and every control that changes it clamps.
    double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double level);

    // The viewer shown and its kind; none without a result.
    QWidget *viewer() const;
    std::optional<PreviewViewerKind> viewerKind() const { return m_viewerKind; }
    bool showsEmptyState() const;
    bool showsHeader() const;
    bool showsExcerpt() const;
    PreviewMetadataHeader *header() const { return m_header; }
    PreviewSearchExcerpt *excerpt() const { return m_excerpt; }
    PreviewFooter *footer() const { return m_footer; }

    // Where the formatted viewers built from now on get their pages; the application's
    // caches unless set.
    void setPageSources(PreviewPageSources sources) { m_viewers.setPageSources(std::move(sources)); }

    // Find in Preview: a blank find query is seeded from the search, then the find field
    // takes the focus.
    void focusFindField();

    // What the text-based viewers show until the document itself is read: the snippet (or
    // "Loading preview...") while loading, then the loaded text, else the snippet (or "No
    // preview available").
    static QString previewFallbackText(const SearchResult &result, bool isLoading, const QString &previewText);

    // The PDF viewer found the passage it was given for shownResult on page (counted from
    // 1; none when it found none). A report for a result the model no longer shows is
    // dropped; the index's own page wins for the index's passage.
    void reportPassageLocation(const SearchResult &shownResult, std::optional<qint64> page, const QString &passage);

signals:
    void zoomLevelChanged(double level);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void showViewer(const SearchResult &result);
    void updateViewer(const SearchResult &result);
    void reportMatchState(qint64 total, std::optional<qint64> current, bool textLayerEmpty);
    std::function<void(const QString &)> debugLog(const QString &prefix) const;

    QPointer<PreviewPaneModel> m_model;
    QPointer<DebugConsole> m_debugConsole;
    std::optional<SearchResult> m_result;
    QStringList m_highlightTerms;
    QString m_searchQuery;
    double m_zoomLevel = 1.0;

    PreviewMetadataHeader *m_header;
    PreviewSearchExcerpt *m_excerpt;
    DesktopEmptyStateView *m_emptyState;
    PreviewViewerArea *m_viewerArea;
    PreviewMagnification *m_magnification;
    PreviewFooter *m_footer;
    PreviewViewerFactory m_viewers;
    std::optional<PreviewViewerKind> m_viewerKind;
    // The model's content refresh token the viewer was built for.
    qint64 m_viewerRefreshToken = 0;
};
