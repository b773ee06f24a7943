/*
 * Shows a document as the web page a converter made of it, with its extracted text standing in
 * until then or when no page can be had. setInput starts a load only when the path changes.
 * startLoading cancels the older load, shows the preparing state and starts the static load
 * coroutine, which ends in showPage or showFailure. Both of these go through setState, which picks
 * the stacked widget, and updateViewers, which feeds the input to the web coordinator or to the
 * text viewer. Each viewer's match counts reach the pane only in its own state, and the web view
 * is made once, on the first page.
 */
#include "FormattedDocumentPreview.h"

#include "FormattedPreviewStatusLine.h"
#include "PreviewPreparingView.h"
#include "SearchableTextPreview.h"
#include "WebPreviewAvailability.h"
#include "WebPreviewProfile.h"

#include "Model/MaroviError.h"
#include "Support/CancellationError.h"

#include <QEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <utility>

const QColor FormattedDocumentPreview::deskColor(0xe8, 0xe8, 0xeb);

namespace {

// The converted page is a light document: its view keeps the light look in a dark
// application, as the page itself does.
void giveLightAppearance(QWebEngineView &view)
{
    // The desk colour becomes the window colour, with a white base and dark text, so the view's
    // own widgets draw light even under a dark application palette.
    QPalette light(FormattedDocumentPreview::deskColor);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, QColor(0x20, 0x20, 0x24));
    light.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x24));
    view.setPalette(light);
    view.setAutoFillBackground(true);
    if (view.page())
        view.page()->setBackgroundColor(FormattedDocumentPreview::deskColor);
}

// Whether a preview has already set the web engine's start going.
bool engineWarmUpRequested = false;

// Runs an action from the event loop once the widget it watches has been painted, then goes.
class AfterFirstPaint : public QObject {
public:
    // Parented to the watched widget, so it is deleted with that widget even if no paint ever
    // comes.
    AfterFirstPaint(QWidget *watched, std::function<void()> action)
        : QObject(watched)
        , m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter goes at the first paint, so the action runs once. The zero-time timer runs it
        // only after the paint event has been handled, so it cannot delay that paint.
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_action();
                deleteLater();
            });
        }
        // Never swallows the event: the widget still paints.
        return false;
    }

private:
    std::function<void()> m_action;
};

// Already finished when awaited: the page file exists, so loading it is just its URL.
QCoro::Task<WebPreviewContent> pageFile(QUrl url)
{
    co_return WebPreviewContent::fileURL(std::move(url));
}

}

FormattedDocumentPreview::FormattedDocumentPreview(FormattedDocumentKind kind, MatchStateCallback onMatchStateChange,
                                                   DebugLogCallback onDebugLog, QWidget *parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
    , m_onMatchStateChange(std::move(onMatchStateChange))
    , m_onDebugLog(std::move(onDebugLog))
    , m_stack(new QStackedLayout(this))
    , m_textPanel(new QWidget(this))
    , m_status(new FormattedPreviewStatusLine(m_textPanel))
    , m_textViewer(new SearchableTextPreview(
          [this](qsizetype total, std::optional<qsizetype> current) {
              // The text speaks for the document only while no page is shown.
              if (m_state != State::page)
                  m_onMatchStateChange(total, current);
          },
          m_textPanel))
{
    m_textViewer->setObjectName(QStringLiteral("formattedPreview.text"));
    auto *panel = new QVBoxLayout(m_textPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    panel->addWidget(m_status);
    panel->addWidget(m_textViewer, 1);
    m_stack->addWidget(m_textPanel);
    // Only a kind with a title gets the full-size spinner; without one, setState falls back to the
    // text panel, whose status line shows the preparing words.
    if (!m_kind.preparingTitle.isEmpty()) {
        m_preparing = new PreviewPreparingView(m_kind.preparingTitle, this);
        m_stack->addWidget(m_preparing);
    }
    setState(State::preparing);
}

FormattedDocumentPreview::~FormattedDocumentPreview()
{
    // Stops a load still running. load also checks its QPointer, so it never touches a destroyed
    // view.
    m_loadTask.cancel();
}

WebPreviewConfiguration FormattedDocumentPreview::pageConfiguration(const FormattedDocumentKind &kind)
{
    WebPreviewConfiguration configuration;
    configuration.logCategory = kind.logCategory;
    configuration.loadFailureLabel = kind.loadFailureLabel;
    configuration.searchFailureLabel = kind.searchFailureLabel;
    configuration.customizeWebView = &giveLightAppearance;
    configuration.loadContent = &pageFile;
    return configuration;
}

void FormattedDocumentPreview::setInput(const FormattedDocumentPreviewInput &input)
{
    // Only the first input or a changed path reloads. A new query, zoom or navigation command for
    // the same path only updates the viewers.
    const bool newDocument = !m_hasInput || input.path != m_input.path;
    m_input = input;
    m_hasInput = true;
    if (newDocument)
        startLoading();
    updateViewers();
}

void FormattedDocumentPreview::startLoading()
{
    // Cancels the older document's load so its page cannot arrive for the new one, and clears its
    // page path and failure.
    m_loadTask.cancel();
    m_previewPath.clear();
    m_failure.clear();
    // With pages off, the reason stays under the status line above the text; no load starts and
    // the engine is not warmed.
    if (const std::optional<QString> off = WebPreviewAvailability::offReason()) {
        m_status->showNotice(*off);
        setState(State::extractedText);
        return;
    }
    m_status->showPreparing();
    setState(State::preparing);
    if (m_kind.reportsNoMatchesOnLoad)
        QTimer::singleShot(0, this, [this] { m_onMatchStateChange(0, std::nullopt); });
    // The path goes by value and the view as a QPointer, so the coroutine outlives neither safely
    // assumed.
    m_loadTask = TaskHandle<>::start(&FormattedDocumentPreview::load, QPointer<FormattedDocumentPreview>(this),
                                     m_kind.source, m_input.path);
    // The web engine's first start holds this thread for a second or more; begun while the
    // cache looks up or converts, it no longer adds to the wait for the first page. It waits
    // for what stands in meanwhile to be painted, which it would otherwise hold up.
    if (!engineWarmUpRequested) {
        // Watches whatever stands in while preparing: the spinner view, or else the text viewer's
        // viewport under the status line.
        QWidget *standIn = m_preparing ? static_cast<QWidget *>(m_preparing) : m_textViewer->viewport();
        new AfterFirstPaint(standIn, [self = QPointer<FormattedDocumentPreview>(this)] {
            // Skips when the view is gone or a page or failure came first. The exchange lets only
            // one preview per process start the engine, even if several queued a watcher before
            // any fired.
            if (!self || self->m_state != State::preparing || std::exchange(engineWarmUpRequested, true))
                return;
            WebPreviewProfile::warmUp();
        });
    }
}

// Static, taking the view as a QPointer rather than this, so nothing is touched after the view's
// end. A cancellation ends silently; any other error becomes the failure sentence.
QCoro::Task<void> FormattedDocumentPreview::load(CancellationToken token, QPointer<FormattedDocumentPreview> self,
                                                 PreviewPageRequest::Source source, QString path)
{
    QString previewPath;
    QString failure;
    try {
        QCoro::Task<QString> request = PreviewPageRequest::request(std::move(source), path, token);
        previewPath = co_await std::move(request);
    } catch (const CancellationError &) {
        co_return;
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    }
    // A newer document or the view's end has taken over.
    if (!self || token.isCancelled() || self->m_input.path != path)
        co_return;
    // An empty page path without an error counts as a failure too, shown with an empty reason.
    if (failure.isEmpty() && !previewPath.isEmpty())
        self->showPage(previewPath);
    else
        self->showFailure(failure);
}

void FormattedDocumentPreview::showPage(const QString &previewPath)
{
    m_previewPath = previewPath;
    // The web view must exist before setState, which switches to it only when it does.
    ensureWebView();
    setState(State::page);
    updateViewers();
}

void FormattedDocumentPreview::showFailure(const QString &failure)
{
    m_failure = failure;
    m_status->showUnavailable(failure);
    setState(State::extractedText);
    if (m_onDebugLog)
        m_onDebugLog(m_kind.failureLogPrefix + failure);
    updateViewers();
}

QWebEngineView *FormattedDocumentPreview::webView() const
{
    return m_webView;
}

void FormattedDocumentPreview::ensureWebView()
{
    if (m_webView)
        return;
    // The coordinator's match counts reach the pane only while a page is shown. It and its view
    // are made once and kept for later documents.
    m_coordinator = std::make_unique<WebPreviewCoordinator>(
        pageConfiguration(m_kind),
        [this](qsizetype total, std::optional<qsizetype> current) {
            if (m_state == State::page)
                m_onMatchStateChange(total, current);
        },
        m_onDebugLog);
    m_webView = m_coordinator->makeView(this);
    m_webView->setObjectName(QStringLiteral("formattedPreview.page"));
    m_stack->addWidget(m_webView);
}

void FormattedDocumentPreview::setState(State state)
{
    m_state = state;
    // A state whose widget is missing falls back to the text panel, while m_state still records
    // the state asked for.
    if (state == State::page && m_webView)
        m_stack->setCurrentWidget(m_webView);
    else if (state == State::preparing && m_preparing)
        m_stack->setCurrentWidget(m_preparing);
    else
        m_stack->setCurrentWidget(m_textPanel);
}

void FormattedDocumentPreview::updateViewers()
{
    if (m_state == State::page) {
        // Each update hands the coordinator the page URL and the whole input, so find, highlights,
        // navigation and zoom follow the pane.
        m_coordinator->update(QUrl::fromLocalFile(m_previewPath), m_input.searchQuery, m_input.highlightTerms,
                              m_input.navigationAction, m_input.commandVersion, m_input.zoomLevel, *m_webView);
        return;
    }
    // The hidden text viewer is left alone behind the spinner. Without a spinner, it is fed while
    // preparing, so the text shows under the status line.
    if (m_state == State::preparing && m_preparing)
        return;
    SearchableTextPreviewInput text;
    text.fallbackText = m_input.fallbackText;
    text.highlightTerms = m_input.highlightTerms;
    text.searchQuery = m_input.searchQuery;
    text.navigationAction = m_input.navigationAction;
    text.commandVersion = m_input.commandVersion;
    text.zoomLevel = m_input.zoomLevel;
    m_textViewer->setInput(text);
}
