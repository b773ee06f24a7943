/*
 * Shows a presentation through a stacked layout whose visible widget always matches m_state.
 * setInput() starts a conversion only for a new path and passes every input to the viewer the
 * state shows. The conversion runs as a cancellable coroutine that reaches the view only through a
 * QPointer. Success shows the PDF viewer, a missing converter the extracted text under a status
 * line, and any other error the unavailable view. Each viewer's match counts are passed on only
 * while that viewer is shown.
 */
#include "PresentationPreviewView.h"

#include "FormattedPreviewStatusLine.h"
#include "PreviewPreparingView.h"
#include "PreviewUnavailableView.h"
#include "QuickLookHTMLPreviewCache.h"
#include "SearchablePdfPreview.h"
#include "SearchableTextPreview.h"

#include "Model/MaroviError.h"
#include "Support/CancellationError.h"
#include "Support/SystemLog.h"

#include <QFileInfo>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

const QString PresentationPreviewView::preparingTitle = QStringLiteral("Preparing presentation preview…");
const QString PresentationPreviewView::logCategory = QStringLiteral("PresentationPreview");
const QString PresentationPreviewView::loadFailureLabel = QStringLiteral("Presentation preview generation failed");

namespace {

// The default source: the presentations cache's PDF for the deck, with the request's cancellation
// passed on.
QCoro::Task<QString> cachedPages(QString path, CancellationToken token)
{
    co_return co_await QuickLookHTMLPreviewCache::presentations().previewHTMLURL(std::move(path), std::move(token));
}

}

PresentationPreviewView::PresentationPreviewView(MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog,
                                                 PreviewPageRequest::Source source, QWidget *parent)
    : QWidget(parent)
    , m_source(source ? std::move(source) : PreviewPageRequest::Source(&cachedPages))
    , m_onMatchStateChange(std::move(onMatchStateChange))
    , m_onDebugLog(std::move(onDebugLog))
    , m_stack(new QStackedLayout(this))
    , m_preparing(new PreviewPreparingView(preparingTitle, this))
    , m_pdfViewer(new SearchablePdfPreview(
          [this](qint64 total, std::optional<qint64> current, bool) {
              // Counts from the PDF viewer are dropped in any other state, so a hidden viewer
              // never overwrites what the shown one reports.
              if (m_state == State::pages)
                  m_onMatchStateChange(total, current);
          },
          {}, this))
    , m_unavailable(new PreviewUnavailableView(this))
    , m_extracted(new QWidget(this))
    , m_status(new FormattedPreviewStatusLine(m_extracted))
    , m_textViewer(new SearchableTextPreview(
          [this](qsizetype total, std::optional<qsizetype> current) {
              if (m_state == State::extractedText)
                  m_onMatchStateChange(total, current);
          },
          m_extracted))
{
    setObjectName(QStringLiteral("presentationPreview"));
    m_pdfViewer->setObjectName(QStringLiteral("presentationPreview.pages"));
    m_textViewer->setObjectName(QStringLiteral("presentationPreview.text"));
    auto *extracted = new QVBoxLayout(m_extracted);
    extracted->setContentsMargins(0, 0, 0, 0);
    extracted->setSpacing(8);
    extracted->addWidget(m_status);
    extracted->addWidget(m_textViewer, 1);
    m_stack->addWidget(m_preparing);
    m_stack->addWidget(m_pdfViewer);
    m_stack->addWidget(m_unavailable);
    m_stack->addWidget(m_extracted);
    // The spinner shows until the first input's conversion ends.
    m_stack->setCurrentWidget(m_preparing);
}

PresentationPreviewView::~PresentationPreviewView()
{
    // Cancelling here keeps the running load from acting after the view is gone.
    m_loadTask.cancel();
}

void PresentationPreviewView::setInput(const PresentationPreviewInput &input)
{
    // The first input always loads; later ones reload only for another path, so a new query, zoom
    // or navigation just goes to the viewers.
    const bool newDeck = !m_hasInput || input.path != m_input.path;
    m_input = input;
    m_hasInput = true;
    if (newDeck)
        startLoading();
    updateViewers();
}

void PresentationPreviewView::startLoading()
{
    // The old conversion and both viewers' work stop before anything is reset, and failure() and
    // pagesPath() read empty while preparing.
    m_loadTask.cancel();
    m_pdfViewer->cancelPendingWork();
    m_textViewer->cancelPendingWork();
    m_failure.clear();
    m_pagesPath.clear();
    setState(State::preparing);
    publishMatchState(0, std::nullopt);
    // load() is static and holds the view only as a QPointer, so after the await it can tell
    // whether the view was deleted.
    m_loadTask = TaskHandle<>::start(&PresentationPreviewView::load, QPointer<PresentationPreviewView>(this), m_source,
                                     m_input.path);
}

QCoro::Task<void> PresentationPreviewView::load(CancellationToken token, QPointer<PresentationPreviewView> self,
                                                PreviewPageRequest::Source source, QString path)
{
    QString pagesPath;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> request = PreviewPageRequest::request(std::move(source), path, token);
        // Cancellation ends silently; any other exception is kept and handled after the checks
        // below.
        pagesPath = co_await std::move(request);
    } catch (const CancellationError &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer deck or the view's end has taken over.
    if (!self || token.isCancelled() || self->m_input.path != path)
        co_return;
    if (!failure) {
        self->showPages(pagesPath);
        co_return;
    }
    try {
        // Rethrown only to reach the std::exception it carries for its message.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        self->showFailure(error);
    }
}

void PresentationPreviewView::showPages(const QString &pagesPath)
{
    m_pagesPath = pagesPath;
    setState(State::pages);
    updateViewers();
}

void PresentationPreviewView::showFailure(const std::exception &error)
{
    m_failure = errorDescription(error);
    // Without a converter the deck's extracted text shows with the reason in the status line;
    // match counts then come from the text viewer.
    if (PreviewPageRequest::isConverterUnavailable(error)) {
        m_status->showUnavailable(m_failure);
        log(QStringLiteral("Presentation formatting unavailable: ") + m_failure);
        setState(State::extractedText);
        updateViewers();
        return;
    }
    log(loadFailureLabel + QStringLiteral(" for ") + QFileInfo(m_input.path).fileName() + QStringLiteral(": ")
        + m_failure);
    m_unavailable->setReason(m_failure);
    setState(State::failed);
    // The unavailable view has no find, so the counts go to zero.
    publishMatchState(0, std::nullopt);
}

void PresentationPreviewView::setState(State state)
{
    m_state = state;
    switch (state) {
    case State::preparing:
        m_stack->setCurrentWidget(m_preparing);
        return;
    case State::pages:
        m_stack->setCurrentWidget(m_pdfViewer);
        return;
    case State::failed:
        m_stack->setCurrentWidget(m_unavailable);
        return;
    case State::extractedText:
        m_stack->setCurrentWidget(m_extracted);
        return;
    }
}

void PresentationPreviewView::updateViewers()
{
    // Only the shown viewer gets input; while preparing or failed neither does, and a hidden
    // viewer keeps its last input.
    if (m_state == State::pages) {
        SearchablePdfPreviewInput pdf;
        pdf.path = m_pagesPath;
        pdf.highlightTerms = m_input.highlightTerms;
        pdf.searchQuery = m_input.searchQuery;
        pdf.navigationAction = m_input.navigationAction;
        pdf.commandVersion = m_input.commandVersion;
        pdf.zoomLevel = m_input.zoomLevel;
        m_pdfViewer->setInput(pdf);
    } else if (m_state == State::extractedText) {
        SearchableTextPreviewInput text;
        text.fallbackText = m_input.fallbackText;
        text.highlightTerms = m_input.highlightTerms;
        text.searchQuery = m_input.searchQuery;
        text.navigationAction = m_input.navigationAction;
        text.commandVersion = m_input.commandVersion;
        text.zoomLevel = m_input.zoomLevel;
        m_textViewer->setInput(text);
    }
}

// Later, from the event loop, as the other viewers report: never inside the pane's update.
void PresentationPreviewView::publishMatchState(qint64 total, std::optional<qint64> current)
{
    // A zero-delay timer with this view as context runs after the current call returns and is
    // dropped if the view is deleted first.
    QTimer::singleShot(0, this, [this, total, current] { m_onMatchStateChange(total, current); });
}

void PresentationPreviewView::log(const QString &message)
{
    // The system log gets the category prefix, as "PresentationPreview: …"; the debug callback
    // gets the bare message.
    writeSystemLog(logCategory + QStringLiteral(": ") + message);
    if (m_onDebugLog)
        m_onDebugLog(message);
}
