/*
 * Assembles the preview column as one vertical stack and keeps it in step with the pane model and
 * with the values the window sets. Every setter and each listed model signal ends in refresh().
 * refresh() shows either the empty state or the rest, and with a result it passes that result on
 * to showViewer(). A new viewer is made only when the kind, the model's content refresh token or
 * the viewer itself changes. updateViewer() then gives the viewer fresh inputs, and the viewer's
 * reports come back through reportPassageLocation() and reportMatchState().
 */
#include "PreviewPaneView.h"

#include "PreviewFooter.h"
#include "PreviewMagnification.h"
#include "PreviewMetadataHeader.h"
#include "PreviewPaneModel.h"
#include "PreviewSearchExcerpt.h"
#include "PreviewViewerArea.h"
#include "PreviewViewerFactory.h"
#include "SearchablePdfPreview.h"
#include "WebPreviewAvailability.h"

#include "App/VeltoraColors.h"
#include "App/Views/Results/DesktopEmptyStateView.h"
#include "Model/AppPaths.h"
#include "Support/DebugConsole.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// Members are built in declaration order, so m_viewerArea exists before m_magnification takes it.
// The magnification reads and writes the zoom through these lambdas, so a zoom made on the viewer
// goes through setZoomLevel, just like one made in the footer.
PreviewPaneView::PreviewPaneView(PreviewPaneModel *model, DebugConsole *debugConsole, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_debugConsole(debugConsole)
    , m_header(new PreviewMetadataHeader(model, this))
    , m_excerpt(new PreviewSearchExcerpt(model, this))
    , m_emptyState(new DesktopEmptyStateView(
          tr("Select a result to preview"),
          tr("Choose a file to read its preview, see matching passages, and find text inside it."), this))
    , m_viewerArea(new PreviewViewerArea(this))
    , m_magnification(new PreviewMagnification(
          m_viewerArea, [this] { return m_zoomLevel; }, [this](double level) { setZoomLevel(level); }))
    , m_footer(new PreviewFooter(model, this))
    , m_viewers([this](qint64 total, std::optional<qint64> current,
                       bool textLayerEmpty) { reportMatchState(total, current, textLayerEmpty); },
                [this](const QString &prefix) { return debugLog(prefix); })
{
    setObjectName(QStringLiteral("previewPane"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_header);
    stack->addWidget(m_excerpt);
    // The empty state and the viewer area both take stretch 1, and refresh() never shows both at
    // once, so whichever is visible fills the spare height.
    stack->addWidget(m_emptyState, 1);
    stack->addWidget(m_viewerArea, 1);
    stack->addWidget(m_footer);
    m_footer->setZoomLevel(m_zoomLevel);
    // setZoomLevel writes the level back to the footer, and its equality test ends the round trip
    // when the footer reports the level it was just given.
    connect(m_footer, &PreviewFooter::zoomLevelChanged, this, &PreviewPaneView::setZoomLevel);

    // Each of these decides what a viewer is given; the header, excerpt and footer follow
    // the model themselves.
    for (auto changed :
         {&PreviewPaneModel::isLoadingChanged, &PreviewPaneModel::previewTextChanged,
          &PreviewPaneModel::findQueryChanged, &PreviewPaneModel::navigationActionChanged,
          &PreviewPaneModel::commandVersionChanged, &PreviewPaneModel::passageCommandVersionChanged,
          &PreviewPaneModel::indexedExcerptChanged, &PreviewPaneModel::indexedPassagePageChanged,
          &PreviewPaneModel::contentRefreshTokenChanged})
        connect(model, changed, this, &PreviewPaneView::refresh);
    refresh();
}

PreviewPaneView::~PreviewPaneView() = default;

void PreviewPaneView::setResult(const std::optional<SearchResult> &result)
{
    // Equal values are ignored here and in the setters below, so repeating a selection, terms or
    // query does not hand the viewer its inputs again.
    if (result == m_result)
        return;
    m_result = result;
    refresh();
}

void PreviewPaneView::setHighlightTerms(const QStringList &terms)
{
    if (terms == m_highlightTerms)
        return;
    m_highlightTerms = terms;
    refresh();
}

void PreviewPaneView::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    refresh();
}

void PreviewPaneView::setZoomLevel(double level)
{
    // A level that is not a number equals nothing, itself included; one such level is enough.
    if (level == m_zoomLevel || (std::isnan(level) && std::isnan(m_zoomLevel)))
        return;
    // The footer is set first, then refresh() runs, then the signal goes out, so listeners hear of
    // the change only once both the control and the viewer show it.
    m_zoomLevel = level;
    m_footer->setZoomLevel(level);
    refresh();
    emit zoomLevelChanged(level);
}

QWidget *PreviewPaneView::viewer() const
{
    return m_viewerArea->viewer();
}

bool PreviewPaneView::showsEmptyState() const
{
    return !m_emptyState->isHidden();
}

bool PreviewPaneView::showsHeader() const
{
    return !m_header->isHidden();
}

bool PreviewPaneView::showsExcerpt() const
{
    return !m_excerpt->isHidden();
}

void PreviewPaneView::focusFindField()
{
    m_footer->focusFindField();
}

QString PreviewPaneView::previewFallbackText(const SearchResult &result, bool isLoading, const QString &previewText)
{
    // While loading, previewText is ignored even when it is not empty. For example, a snippet "red
    // fox" shows while loading, and once loading ends an empty previewText falls back to it again.
    if (isLoading)
        return result.snippet.isEmpty() ? tr("Loading preview...") : result.snippet;
    if (!previewText.isEmpty())
        return previewText;
    return result.snippet.isEmpty() ? tr("No preview available") : result.snippet;
}

void PreviewPaneView::reportPassageLocation(const SearchResult &shownResult, std::optional<qint64> page,
                                            const QString &passage)
{
    // The callback captured the result when its input was made. Once the model's active load
    // belongs to another result, the report is stale and is dropped.
    if (!m_model || m_model->activeLoadID() != shownResult.id)
        return;
    // A viewer report of page 9 for the indexed excerpt becomes the index's page 4, and a report
    // of none is replaced the same way.
    if (passage == m_model->indexedExcerpt() && m_model->indexedPassagePage())
        page = m_model->indexedPassagePage();
    m_model->setLocatedPassage(page, passage);
}

void PreviewPaneView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VeltoraColors::canvasBackground.resolved(palette()));
    // The empty state stands where a document would, on the same background.
    if (!m_emptyState->isHidden())
        painter.fillRect(m_emptyState->geometry(), VeltoraColors::tableBackground.resolved(palette()));
}

void PreviewPaneView::refresh()
{
    if (!m_model)
        return;
    m_footer->setHasResult(m_result.has_value());
    m_footer->setSearchQuery(m_searchQuery);
    m_emptyState->setVisible(!m_result);
    m_viewerArea->setVisible(m_result.has_value());
    m_header->setVisible(m_result.has_value());
    m_excerpt->setVisible(m_result && PreviewSearchExcerpt::appliesTo(*m_result, m_searchQuery));
    if (!m_result) {
        // Dropping the viewer and forgetting its kind means the next result always gets a newly
        // made viewer, even one of the kind just shown.
        m_viewerArea->setViewer(nullptr);
        m_viewerKind.reset();
        return;
    }
    m_header->setResult(*m_result);
    m_excerpt->setResult(*m_result);
    showViewer(*m_result);
}

void PreviewPaneView::showViewer(const SearchResult &result)
{
    const PreviewViewerKind kind = PreviewViewerKinds::forFileType(result.fileType, AppPaths::isSandboxed(),
                                                                      WebPreviewAvailability::pagesAllowed());
    const qint64 refreshToken = m_model->contentRefreshToken();
    // The kind also depends on the sandbox and on whether web pages are allowed. Selecting a
    // second PDF with the token unchanged keeps the viewer, while a token change from 3 to 4
    // rebuilds it even for the same kind.
    if (kind != m_viewerKind || refreshToken != m_viewerRefreshToken || !m_viewerArea->viewer()) {
        m_viewerKind = kind;
        m_viewerRefreshToken = refreshToken;
        m_viewerArea->setViewer(m_viewers.make(kind));
    }
    updateViewer(result);
}

void PreviewPaneView::updateViewer(const SearchResult &result)
{
    PreviewViewerUpdate update;
    update.path = result.path;
    update.highlightTerms = m_highlightTerms;
    update.searchQuery = m_model->findQuery();
    update.navigationAction = m_model->navigationAction();
    update.commandVersion = m_model->commandVersion();
    update.zoomLevel = m_zoomLevel;
    // showViewer() always sets m_viewerKind before calling here, so the dereference has a value.
    // Only the non-PDF viewers receive fallback text.
    if (*m_viewerKind != PreviewViewerKind::pdf) {
        update.fallbackText = previewFallbackText(result, m_model->isLoading(), m_model->previewText());
        PreviewViewerFactory::update(*m_viewerKind, *m_viewerArea->viewer(), update);
        return;
    }
    SearchablePdfPreviewInput input = PreviewViewerFactory::pdfInput(update);
    // Untrimmed on purpose: a search of spaces shows no excerpt, yet the passage is still
    // looked for.
    input.matchedPassage = m_searchQuery.isEmpty() ? QString() : result.snippet;
    input.passageCommandVersion = m_model->passageCommandVersion();
    input.loadGeneration = m_model->loadGeneration();
    // The index's page goes along only when the model's indexed excerpt is this result's snippet.
    if (m_model->indexedExcerpt() == result.snippet)
        input.indexedPassagePage = m_model->indexedPassagePage();
    // The pane is held through a QPointer and the result by value. A report that arrives after the
    // pane is gone does nothing, and one for an older selection is checked against the model.
    input.onPassageLocation = [pane = QPointer<PreviewPaneView>(this), result](std::optional<qint64> page,
                                                                               const QString &passage) {
        if (pane)
            pane->reportPassageLocation(result, page, passage);
    };
    static_cast<SearchablePdfPreview *>(m_viewerArea->viewer())->setInput(input);
}

void PreviewPaneView::reportMatchState(qint64 total, std::optional<qint64> current, bool textLayerEmpty)
{
    if (!m_model)
        return;
    m_model->updateMatchState(total, current, textLayerEmpty);
}

std::function<void(const QString &)> PreviewPaneView::debugLog(const QString &prefix) const
{
    // The console is copied into the sink as a QPointer, so a sink that outlives the console logs
    // nothing. Each message is logged at info level after the viewer's prefix.
    return [console = m_debugConsole, prefix](const QString &message) {
        if (console)
            console->log(prefix + message, DebugLogLevel::info);
    };
}
