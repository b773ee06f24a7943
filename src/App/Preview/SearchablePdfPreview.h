#pragma once

#include "PdfFindScan.h"
#include "PdfPageImageCache.h"
#include "PdfPageLayout.h"
#include "PdfPageText.h"
#include "PdfRenderThread.h"
#include "PreviewNavigationAction.h"

#include "Support/CancellationSource.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the pane hands the PDF preview on each of its updates.
struct SearchablePdfPreviewInput {
    // Where the PDF is; the viewer reads the file itself.
    QString path;
    // The search's highlight terms as the search gave them, before cleaning.
    QStringList highlightTerms;
    // The text of the find field.
    QString searchQuery;
    PreviewNavigationAction navigationAction = PreviewNavigationAction::next;
    // Grows with every navigation command; a value not seen before carries out navigationAction once.
    qint64 commandVersion = -1;
    double zoomLevel = 1.0;
    // The search result's excerpt whose page is to be found; empty for none.
    QString matchedPassage;
    // Grows with every request to jump to the passage's page.
    qint64 passageCommandVersion = 0;
    // The passage's page as the index knows it, counted from 1.
    std::optional<qint64> indexedPassagePage;
    // The pane's load; a new one forgot where the passage stands, so it is reported again
    // even for the document and passage already shown.
    quint64 loadGeneration = 0;
    // Where the passage stands: its page counted from 1 (none when no page holds it) and the
    // passage it was looked for. Called later from the event loop.
    std::function<void(std::optional<qint64> page, const QString &passage)> onPassageLocation;
};

// The preview of a PDF: its pages one below the other on white, rendered off the main thread,
// with the search's highlight terms painted in their colours on every page and the find
// query's matches in the find colour, the current one stronger and centred in the view;
// previous, next and restart wrap around. A query that occurs nowhere as a whole falls back
// to the first of its words that does.
//
// The document is shown as soon as it opens; the page texts that finding works on are read
// afterwards, off the main thread, so a long PDF shows its first page at once. A find asked
// for meanwhile reports no matches and is answered, without the typing pause, once the
// texts are there.
class SearchablePdfPreview : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The number of matches, the current one counted from 1, and whether the document has no
    // text at all; always called later from the event loop, never inside setInput.
    using MatchStateCallback =
        std::function<void(qint64 total, std::optional<qint64> current, bool textLayerEmpty)>;
    using DebugLogCallback = std::function<void(const QString &message)>;

    // The space between two pages and around them, in pixels at every zoom.
    static constexpr int pageGap = PdfPageLayout::defaultGap;

    explicit SearchablePdfPreview(MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog = {},
                                  QWidget *parent = nullptr);
    ~SearchablePdfPreview() override;

    void setInput(const SearchablePdfPreviewInput &input);
    // Stops the load, the passage search, the find and the term scan; what they would
    // still produce is dropped.
    void cancelPendingWork();

    // ---- What is shown, for the zoom centre, the pane and tests --------------------------
    double zoomLevel() const { return m_zoomLevel; }
    // Sets the scale of the pages without scrolling; PreviewZoomCenter keeps the centre.
    void setZoomLevel(double level);
    qsizetype pageCount() const { return m_layout.pageCount(); }
    bool hasDocument() const { return m_layout.pageCount() > 0; }
    // True from a new document until its page texts are read (or cannot be).
    bool isReadingTexts() const { return m_readingTexts; }
    bool isSearching() const { return m_findRunning || m_termScanRunning; }
    const PdfPageLayout &layout() const { return m_layout; }
    // The part of the content the viewport shows, in content coordinates.
    QRectF visibleContentRect() const;
    // Scrolls so that point, in content coordinates, stands in the middle of the viewport,
    // as far as the content reaches.
    void centreOn(QPointF contentPoint);
    // Scrolls the top of the page (counted from 0) to the top of the viewport.
    void goToPage(qsizetype pageIndex);
    // The page whose top is nearest the top of the viewport, counted from 0.
    qsizetype currentPageIndex() const;

    const QList<PdfPageText> &pageTexts() const { return m_pageTexts; }
    qsizetype matchCount() const { return m_matches.size(); }
    std::optional<qsizetype> currentIndex() const { return m_currentIndex; }
    // Where match number index stands: its page and its rectangles in page points.
    const PdfHighlight &match(qsizetype index) const { return m_matches.at(index); }
    const QList<PdfHighlight> &termHighlights() const { return m_termHighlights; }
    // Pages rendered at the present scale and held in the cache.
    bool isPageRendered(qsizetype pageIndex) const;

    // Runs, for tests, on the thread reading the page texts before it reads the first page.
    void setBeforeReadingTexts(std::function<void()> seam);
    // Runs, for tests, on the render thread before each page is rendered.
    void setBeforeRendering(std::function<void(qsizetype pageIndex)> seam);

signals:
    // A page was painted from its rendering (not as a placeholder), counted from 0.
    void pagePainted(qsizetype pageIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    static void paintFrame(QPainter &painter, const QRectF &page);
    void startDocument(const QString &path);
    void documentOpened(quint64 generation, const PdfDocumentOutline &outline);
    void pageRendered(quint64 generation, qsizetype pageIndex, double scale, const QImage &image);
    static QCoro::Task<void> readPageTexts(QPointer<SearchablePdfPreview> self, QString path, quint64 generation,
                                           std::function<void()> seam, CancellationToken token);
    void pageTextsRead(QList<PdfPageText> texts);
    void resolvePassage();
    static QCoro::Task<void> locatePassage(QPointer<SearchablePdfPreview> self, QStringList pageTexts,
                                           QString path, QString passage, std::optional<qint64> trustedPage,
                                           CancellationToken token);
    void reloadMatches(const QString &query, bool debounce);
    static QCoro::Task<void> find(QPointer<SearchablePdfPreview> self, QList<PdfPageText> pageTexts, QString query,
                                  bool debounce, quint64 generation, CancellationToken token);
    void applyFindOutcome(const FindScanOutcome &outcome, QList<PdfHighlight> highlights);
    void rebuildTermSelections(const QStringList &terms, bool debounce);
    static QCoro::Task<void> scanTerms(QPointer<SearchablePdfPreview> self, QList<PdfPageText> pageTexts,
                                       QStringList terms, bool debounce, quint64 generation,
                                       CancellationToken token);
    void apply(PreviewNavigationAction action);
    void focusCurrentMatch();
    void publishMatchState(qint64 total, std::optional<qint64> current);
    void log(const QString &message);

    void setTermHighlights(QList<PdfHighlight> highlights);
    void relayout();
    void updateScrollBars();
    QPointF contentOffset() const;
    double renderScale() const;
    void scheduleRenders();
    void requestVisibleRenders();

    MatchStateCallback m_onMatchStateChange;
    DebugLogCallback m_onDebugLog;
    std::function<void(std::optional<qint64>, const QString &)> m_onPassageLocation;
    std::function<void()> m_beforeReadingTexts;

    PdfRenderThread m_renderThread;
    PdfPageImageCache m_imageCache;
    PdfPageLayout m_layout;
    QTimer m_renderTimer;
    double m_zoomLevel = 1.0;
    // Bumped by each new document; renders and texts of an older one are dropped.
    quint64 m_documentGeneration = 0;
    bool m_documentOpen = false;

    bool m_textLayerEmpty = false;
    QString m_lastPath;
    bool m_hasPath = false;
    QStringList m_lastHighlightTerms;
    QString m_lastQuery;
    qint64 m_lastCommandVersion = -1;
    QString m_lastPassage;
    std::optional<qint64> m_indexedPassagePage;
    std::optional<qsizetype> m_passagePageIndex;
    qint64 m_lastPassageCommandVersion = 0;
    quint64 m_lastLoadGeneration = 0;
    bool m_passageJumpActive = false;
    QList<PdfHighlight> m_termHighlights;
    QList<PdfHighlight> m_matches;
    // Per page, the indexes of its term highlights and of its matches, for painting.
    QHash<qsizetype, QList<qsizetype>> m_termHighlightsByPage;
    QHash<qsizetype, QList<qsizetype>> m_matchesByPage;
    // Pages Poppler could not render at the present scale; not asked for again.
    QSet<qsizetype> m_failedPages;
    std::optional<qsizetype> m_currentIndex;
    std::optional<PreviewNavigationAction> m_pendingNavigation;
    QList<PdfPageText> m_pageTexts;
    bool m_readingTexts = false;
    bool m_findRunning = false;
    bool m_termScanRunning = false;
    CancellationSource m_loadCancellation;
    CancellationSource m_passageCancellation;
    CancellationSource m_findCancellation;
    CancellationSource m_termCancellation;
    quint64 m_findGeneration = 0;
    quint64 m_termGeneration = 0;
};
