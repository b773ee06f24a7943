/*
 * Drives one web preview: it makes the locked-down view once, loads each new file's page
 * asynchronously and runs the find script once a page has finished loading. update tells a new
 * file, which loads, apart from a changed query, term list or navigation command on the same file,
 * which only searches. Every load cancels the last one and raises a generation counter, so results
 * that arrive late from an older load or script are dropped. The page's loadingChanged signal,
 * filtered by the URL the page expects, ends in pageDidFinish, which reapplies the zoom and runs
 * the remembered search. Match counts and debug log messages reach their callbacks later, from the
 * event loop.
 */
#include "WebPreviewCoordinator.h"

#include "EmailRemoteContentBlocker.h"
#include "PreviewFindScript.h"
#include "PreviewSearchHighlightExtractor.h"
#include "PreviewZoomCenter.h"
#include "WebPreviewPage.h"
#include "WebPreviewProfile.h"
#include "WebPreviewSchemeHandler.h"

#include "App/Views/DetachedTask.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/EventLoopYield.h"
#include "Support/LocalFileAvailability.h"
#include "Support/SystemLog.h"

#include <QFileInfo>
#include <QTimer>
#include <QVariantMap>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>
#include <limits>

namespace {

// setHtml hands the engine a data: address of the percent-encoded text, and the engine takes
// no address longer than 2 MB; the margin covers the address's own prefix.
constexpr qsizetype longestHtmlAddress = 2 * 1024 * 1024 - 1024;

// Percent-encoding at most triples each byte, so a text whose tripled size fits needs no encoding
// to check. The limit is 2,096,128, so 698,000 bytes pass at once, while 700,000 bytes (2,100,000
// tripled) must be encoded and measured.
bool fitsHtmlAddress(const QByteArray &utf8)
{
    if (utf8.size() * 3 <= longestHtmlAddress)
        return true;
    // A text that is already too long before encoding is never encoded.
    return utf8.size() <= longestHtmlAddress && QUrl::toPercentEncoding(utf8).size() <= longestHtmlAddress;
}

// Accepts any integer variant, and a double only when it is finite, whole and no larger in
// magnitude than qint32 allows; every other type gives none.
std::optional<qsizetype> integerValue(const QVariant &value)
{
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: {
        const qlonglong integer = value.toLongLong(&ok);
        return ok ? std::optional<qsizetype>(integer) : std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // The page's numbers are doubles; only a whole one in range is an integer.
        const double number = value.toDouble(&ok);
        // For example, 3.0 gives 3, while 2.5, NaN and infinity give none.
        if (!ok || !std::isfinite(number) || std::trunc(number) != number
            || std::abs(number) > double(std::numeric_limits<qint32>::max()))
            return std::nullopt;
        return qsizetype(number);
    }
    default:
        return std::nullopt;
    }
}

}

const QString WebPreviewCoordinator::safePreviewUnavailableMessage
    = QStringLiteral("Safe preview is unavailable. Try again later.");

WebPreviewCoordinator::WebPreviewCoordinator(WebPreviewConfiguration configuration,
                                             MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog,
                                             QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_onMatchStateChange(std::move(onMatchStateChange))
    , m_onDebugLog(std::move(onDebugLog))
{
}

WebPreviewCoordinator::~WebPreviewCoordinator()
{
    // A load still in flight then drops its result instead of touching this object.
    m_loadCancellation.cancel();
    // At the application's end the profile, and its handler with it, may have gone first.
    if (WebPreviewSchemeHandler *served = WebPreviewProfile::shared().schemeHandler(); served && m_servedPage.isValid())
        served->remove(m_servedPage);
}

QWebEngineView *WebPreviewCoordinator::makeView(QWidget *parent)
{
    // The view is made only once; later calls return it and ignore parent.
    if (m_view)
        return m_view;
    WebPreviewProfile &profile = WebPreviewProfile::shared();
    auto *view = new QWebEngineView(parent);
    auto *page = new WebPreviewPage(profile.profile(), view);
    // Locked down again after the configuration hook, so the hook can only narrow what the page
    // may do.
    WebPreviewProfile::lockDown(*page->settings());
    if (m_configuration.configureWebViewConfiguration) {
        m_configuration.configureWebViewConfiguration(*page->settings());
        WebPreviewProfile::lockDown(*page->settings());
    }
    view->setPage(page);
    // Nothing is dropped onto a preview, and its context menu would offer reloads and links.
    view->setAcceptDrops(false);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // Only an ended load counts. A failed one ends the wait too, so the search and pageFinished
    // still follow.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus
            && info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        // Loads of any URL other than the one the page was told to expect, or arriving while no
        // page is awaited, do not finish the wait.
        if (m_awaitingPage && m_page && m_page->isExpectedLoad(info.url()))
            pageDidFinish();
    });
    m_view = view;
    m_page = page;
    if (m_configuration.customizeWebView)
        m_configuration.customizeWebView(*view);
    // A new view starts unzoomed; update applies the requested zoom.
    view->setZoomFactor(1.0);
    return view;
}

void WebPreviewCoordinator::update(const QUrl &url, const QString &query, const QStringList &highlightTerms,
                                   PreviewNavigationAction action, qint64 commandVersion, double zoom,
                                   QWebEngineView &view)
{
    // Remembered so that pageDidFinish can apply it again to the loaded page.
    m_requestedZoom = zoom;
    PreviewZoomCenter::apply(zoom, view);
    const QString trimmed = query.trimmed();
    // A URL that is not a local file is compared by its path alone.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();

    // An empty path never counts as the same file, so the first update always loads.
    if (path == m_lastSourcePath && !m_lastSourcePath.isEmpty()) {
        // A new query or term list restarts from the first match. Before the page has loaded, only
        // the remembered values change, and pageDidFinish uses them.
        if (trimmed != m_lastQuery || highlightTerms != m_lastHighlightTerms) {
            m_lastQuery = trimmed;
            m_lastHighlightTerms = highlightTerms;
            if (m_isPageLoaded)
                applySearch(trimmed, PreviewNavigationAction::restart);
        }
        // Each new command version carries out its action once; with an empty query it restarts
        // instead. Both this and the query branch can run a script in one update.
        if (commandVersion != m_lastCommandVersion) {
            m_lastCommandVersion = commandVersion;
            m_lastRequestedAction = action;
            if (m_isPageLoaded)
                applySearch(trimmed, trimmed.isEmpty() ? PreviewNavigationAction::restart : action);
        }
        return;
    }

    m_lastSourcePath = path;
    m_isPageLoaded = false;
    m_lastQuery = trimmed;
    m_lastHighlightTerms = highlightTerms;
    m_lastRequestedAction = action;
    m_lastCommandVersion = commandVersion;
    // The shown count is cleared as soon as a different file is asked for, before its page exists.
    publishMatchState(0, std::nullopt);
    loadPreview(url, view);
}

void WebPreviewCoordinator::loadPreview(const QUrl &url, QWebEngineView &view)
{
    // The old token stays cancelled while the new load gets a fresh one.
    m_loadCancellation.cancel();
    m_loadCancellation = CancellationSource();
    ++m_loadGeneration;
    // A finishing load of the previous page cannot end the wait until showContent starts the new
    // one.
    m_awaitingPage = false;
    runDetached(runLoad(QPointer<WebPreviewCoordinator>(this), QPointer<QWebEngineView>(&view), url,
                        m_loadGeneration, m_loadCancellation.token()),
                "Loading a web preview");
}

QCoro::Task<void> WebPreviewCoordinator::runLoad(QPointer<WebPreviewCoordinator> self,
                                                 QPointer<QWebEngineView> view, QUrl url, quint64 generation,
                                                 CancellationToken token)
{
    // Work starts from the event loop after update returns, so a quick run of updates cancels the
    // earlier loads before they do anything.
    co_await yieldToEventLoop();
    if (!self || !view || token.isCancelled())
        co_return;
    std::optional<WebPreviewContent> content;
    QString failure;
    try {
        // Preparation is marked done only after it succeeds, so a failed one is tried again on the
        // next load.
        if (!self->m_isPrepared) {
            if (!WebPreviewProfile::shared().isLockedDown())
                throw ExtractionError(safePreviewUnavailableMessage);
            if (self->m_configuration.prepare) {
                QCoro::Task<bool> preparing = self->m_configuration.prepare(*view);
                const bool prepared = co_await std::move(preparing);
                // Either object may be gone after any await.
                if (!self || !view)
                    co_return;
                if (!prepared)
                    throw ExtractionError(safePreviewUnavailableMessage);
            }
            self->m_isPrepared = true;
        }
        token.throwIfCancelled();
        LocalFileAvailability::requireDownloaded(url.toLocalFile());
        QCoro::Task<WebPreviewContent> loading = self->m_configuration.loadContent(url);
        content = co_await std::move(loading);
    } catch (const CancellationError &) {
        co_return;
    } catch (const MaroviError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The generation check also drops a load that a newer one has overtaken.
    if (!self || !view || token.isCancelled() || self->m_loadGeneration != generation)
        co_return;
    if (content)
        self->showContent(*content, *view);
    else
        self->showError(QFileInfo(url.toLocalFile()).fileName(), failure, *view);
}

void WebPreviewCoordinator::showContent(const WebPreviewContent &content, QWebEngineView &view)
{
    auto *page = qobject_cast<WebPreviewPage *>(view.page());
    if (!page)
        return;
    WebPreviewSchemeHandler &served = *WebPreviewProfile::shared().schemeHandler();
    // The previously served page is cleared from m_servedPage before any new one is stored, and is
    // removed from the handler only after the new load has been requested.
    const QUrl lastServed = std::exchange(m_servedPage, QUrl());
    m_awaitingPage = true;
    if (const auto *html = std::get_if<WebPreviewContent::Html>(&content.value)) {
        // Inline HTML has no folder, so the request filter gets an empty one; a file page is
        // limited to its own folder.
        page->requestFilter().setPageFolder(QString());
        const QByteArray utf8 = html->text.toUtf8();
        // Small HTML goes through setHtml; larger HTML is served by the scheme handler at an
        // address the page expects to navigate to.
        if (fitsHtmlAddress(utf8)) {
            page->expectHtml();
            page->setHtml(html->text, QUrl());
        } else {
            m_servedPage = served.add(utf8);
            page->expectNavigation(m_servedPage);
            page->load(m_servedPage);
        }
    } else {
        const QUrl &file = std::get<WebPreviewContent::FileURL>(content.value).url;
        page->requestFilter().setPageFolder(QFileInfo(file.toLocalFile()).absolutePath());
        page->expectNavigation(file);
        page->load(file);
    }
    if (lastServed.isValid())
        served.remove(lastServed);
}

void WebPreviewCoordinator::showError(const QString &fileName, const QString &description, QWebEngineView &view)
{
    // The error page goes through showContent, so its load also ends in pageDidFinish and clears
    // the find state.
    log(m_configuration.loadFailureLabel + QStringLiteral(" for ") + fileName + QStringLiteral(": ") + description);
    publishMatchState(0, std::nullopt);
    showContent(WebPreviewContent::html(errorHTML(description)), view);
}

void WebPreviewCoordinator::pageDidFinish()
{
    m_awaitingPage = false;
    // The remembered query and action run now, so a navigation asked for during the load is not
    // lost.
    m_isPageLoaded = true;
    if (m_view)
        PreviewZoomCenter::apply(m_requestedZoom, *m_view);
    applySearch(m_lastQuery, m_lastRequestedAction);
    emit pageFinished();
}

void WebPreviewCoordinator::applySearch(const QString &query, PreviewNavigationAction action)
{
    if (!m_page)
        return;
    // The highlight terms are cleaned against the query before they go into the script.
    const QStringList terms = PreviewSearchHighlightExtractor::visibleHighlightTerms(m_lastHighlightTerms, query);
    // The load generation is captured so that a result from a page replaced in the meantime is
    // ignored.
    const quint64 generation = m_loadGeneration;
    m_page->runJavaScript(PreviewFindScript::script(query, action, terms), QWebEngineScript::ApplicationWorld,
                          [self = QPointer<WebPreviewCoordinator>(this), generation](const QVariant &result) {
                              // A result of a page that has since been replaced says nothing of the shown one.
                              if (!self || self->m_loadGeneration != generation)
                                  return;
                              if (!result.isValid()) {
                                  self->log(self->m_configuration.searchFailureLabel
                                            + QStringLiteral(": the find script returned no result"));
                                  self->publishMatchState(0, std::nullopt);
                              } else {
                                  const auto [total, current] = matchState(result);
                                  self->publishMatchState(total, current);
                              }
                              emit self->searchFinished();
                          });
}

std::pair<qsizetype, std::optional<qsizetype>> WebPreviewCoordinator::matchState(const QVariant &result)
{
    // Anything other than a map with an integer total counts as no matches; a missing or
    // non-integer current gives no current match.
    if (result.typeId() != QMetaType::QVariantMap)
        return {0, std::nullopt};
    const QVariantMap map = result.toMap();
    const std::optional<qsizetype> total = integerValue(map.value(QStringLiteral("total")));
    if (!total)
        return {0, std::nullopt};
    return {*total, integerValue(map.value(QStringLiteral("current")))};
}

void WebPreviewCoordinator::publishMatchState(qsizetype total, std::optional<qsizetype> current)
{
    // Deferred so the callback never runs inside update or a script callback. With this object as
    // context, the callback is dropped if the coordinator is destroyed first.
    QTimer::singleShot(0, this, [this, total, current] {
        if (m_onMatchStateChange)
            m_onMatchStateChange(total, current);
    });
}

void WebPreviewCoordinator::log(const QString &message)
{
    writeSystemLog(m_configuration.logCategory + QStringLiteral(": ") + message);
    // The system log is written at once; only the debug callback waits for the event loop.
    QTimer::singleShot(0, this, [this, message] {
        if (m_onDebugLog)
            m_onDebugLog(message);
    });
}

QString WebPreviewCoordinator::errorHTML(const QString &message)
{
    QString escaped = message;
    // The ampersand is replaced first, so the entities added afterwards are not escaped again and
    // the message shows as plain text.
    escaped.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"))
        .replace(u'\'', QStringLiteral("&#39;"));
    return QStringLiteral("<html>\n<body style=\"font-family: sans-serif; padding: 24px; background: #ffffff; "
                          "color: #222;\">\n<h3 style=\"margin-top: 0;\">Preview unavailable</h3>\n<p>")
        + escaped + QStringLiteral("</p>\n</body>\n</html>");
}
