/*
 * Shows a PDF as a scrolled column of pages and finds text in it: a render thread opens the file
 * and renders pages on request, while a second opening of the same file is read page by page on
 * background threads to get the page texts. Those texts feed three kinds of background work:
 * locating a matched passage, scanning for the search query, and scanning for highlight terms.
 * Each result is then drawn over the pages. setInput is the entry point and decides whether a new
 * document starts or only the query, terms, passage or navigation changed. Every kind of work has
 * its own cancellation source, and a document, find or term generation counter. A result that
 * comes back for an older request, or after the widget is gone, is dropped. Match counts and the
 * current match reach the owner only through the queued callback in publishMatchState.
 */
#include "SearchablePdfPreview.h"

#include "DarkKnobScroller.h"
#include "PreviewHighlightPalette.h"
#include "PreviewPassageLocator.h"
#include "PreviewSearchHighlightExtractor.h"
#include "PreviewZoomCenter.h"

#include "App/Views/DetachedTask.h"
#include "Support/CancellationError.h"
#include "Support/EventLoopYield.h"
#include "Support/SleepFor.h"
#include "Support/SystemLog.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithUserInitiatedWork.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <poppler-qt6.h>

#include <chrono>
#include <cmath>

namespace {

// The pause taken before a find or term scan when the request came from typing; a scan started
// because the texts have just arrived runs without it.
constexpr std::chrono::milliseconds findReloadDebounce {200};

// Pages read per visit to a background thread: the pool's two threads stay free for other
// short work between visits, and a new document stops the reading within a few pages.
constexpr qsizetype textPagesPerVisit = 16;

// Above this zoom the pages are rendered at this zoom and scaled up, so that a page at the
// highest zoom costs no more than four times its pixels at 100 %.
constexpr double highestRenderedZoom = 2.0;

// The hairline around the view and around each page, as the text preview draws its frame.
const QColor frameColor(0, 0, 0, 40);
const QColor placeholderTextColor(0, 0, 0, 70);

// Formats strings for the log only, for example {a, b} becomes ["a", "b"]; quotes inside a string
// are not escaped.
QString quotedList(const QStringList &strings)
{
    QStringList quoted;
    quoted.reserve(strings.size());
    for (const QString &string : strings)
        quoted.append(u'"' + string + u'"');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// One string per page, in page order, so an index into the result is a page index for the passage
// locator.
QStringList textsOf(const QList<PdfPageText> &pageTexts)
{
    QStringList texts;
    texts.reserve(pageTexts.size());
    for (const PdfPageText &page : pageTexts)
        texts.append(page.text());
    return texts;
}

// Lets the event loop run first, then waits out the typing pause when asked; false when
// the scan was cancelled meanwhile.
QCoro::Task<bool> readyToScan(bool debounce, CancellationToken token)
{
    // The event loop gets a turn before any scan work starts.
    co_await yieldToEventLoop();
    if (debounce)
        co_await sleepFor(findReloadDebounce, token);
    // The token is checked after the pause, so a newer query that cancelled this scan during it
    // makes this scan give up.
    co_return !token.isCancelled();
}

// Maps each page index to the positions of its highlights in the list, in ascending order, so
// painting looks only at the highlights of the pages it draws; highlights on pages 2, 0, 2 give
// {0: [1], 2: [0, 2]}.
QHash<qsizetype, QList<qsizetype>> byPage(const QList<PdfHighlight> &highlights)
{
    QHash<qsizetype, QList<qsizetype>> pages;
    for (qsizetype i = 0; i < highlights.size(); ++i)
        pages[highlights.at(i).location.pageIndex].append(i);
    return pages;
}

// The document the page texts are read from: a second opening of the file, apart from the
// one the render thread shows, since a Poppler document serves one thread at a time. It is
// handed from one background visit to the next, never used by two at once.
struct TextDocument {
    std::unique_ptr<Poppler::Document> document;
    qsizetype pageCount = 0;
};

// pageCount stays 0 when the file fails to load or is locked, so readPageTexts reads no batch and
// ends with an empty text list.
std::shared_ptr<TextDocument> openForText(const QString &path)
{
    auto opened = std::make_shared<TextDocument>();
    opened->document = Poppler::Document::load(path);
    if (opened->document && !opened->document->isLocked())
        opened->pageCount = opened->document->numPages();
    return opened;
}

// Reads pages in the half-open range [from, to); the token is checked before each page, so a
// cancellation throws between pages, and a page that cannot be opened gives an empty text so the
// list stays aligned with page indices.
QList<PdfPageText> readTexts(TextDocument &text, qsizetype from, qsizetype to, const CancellationToken &token)
{
    QList<PdfPageText> pages;
    pages.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        token.throwIfCancelled();
        const std::unique_ptr<Poppler::Page> page = text.document->page(int(i));
        pages.append(page ? PdfPageText::fromTextBoxes(page->textList()) : PdfPageText());
    }
    return pages;
}

}

SearchablePdfPreview::SearchablePdfPreview(MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog,
                                           QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_onMatchStateChange(std::move(onMatchStateChange))
    , m_onDebugLog(std::move(onDebugLog))
{
    setObjectName(QStringLiteral("searchablePdfPreview"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    // White pages on white in either appearance, as a printed page looks.
    QPalette page = palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Window, Qt::white);
    page.setColor(QPalette::WindowText, frameColor);
    setPalette(page);
    // paintEvent fills the whole exposed area with white itself.
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Bars that come and go would resize the viewport and move what the zoom keeps centred.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DarkKnobScroller::install(*this);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    setFocusPolicy(Qt::StrongFocus);

    // Both signals carry the document generation they were requested with, and the slots drop
    // anything from an older document.
    connect(&m_renderThread, &PdfRenderThread::opened, this, &SearchablePdfPreview::documentOpened);
    connect(&m_renderThread, &PdfRenderThread::rendered, this, &SearchablePdfPreview::pageRendered);
    // Scrolling, resizing and arriving pages ask for renders many times in one turn of the
    // event loop; the wish list is sent once after them.
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(0);
    connect(&m_renderTimer, &QTimer::timeout, this, &SearchablePdfPreview::requestVisibleRenders);
}

SearchablePdfPreview::~SearchablePdfPreview()
{
    // A page the render thread finishes while it winds down has nowhere to go.
    m_renderThread.disconnect(this);
    // Cancels the background reads and scans so they stop early; their coroutines also hold only a
    // QPointer to this widget.
    cancelPendingWork();
}

void SearchablePdfPreview::setBeforeReadingTexts(std::function<void()> seam)
{
    // Called on the background thread just before the text copy of the document is opened.
    m_beforeReadingTexts = std::move(seam);
}

void SearchablePdfPreview::setBeforeRendering(std::function<void(qsizetype)> seam)
{
    m_renderThread.setBeforeRendering(std::move(seam));
}

// ---- Updates ------------------------------------------------------------------------------

void SearchablePdfPreview::setInput(const SearchablePdfPreviewInput &input)
{
    PreviewZoomCenter::apply(input.zoomLevel, *this);
    const QString query = input.searchQuery.trimmed();
    const QStringList terms = PreviewSearchHighlightExtractor::visibleHighlightTerms(input.highlightTerms, query);
    // m_hasPath makes the very first input always count as a new document, whatever its path.
    const bool sameDocument = m_hasPath && m_lastPath == input.path;
    // A new load generation counts as a changed passage, so reloading the same file finds the
    // passage's page again.
    const bool passageChanged = input.matchedPassage != m_lastPassage
        || input.indexedPassagePage != m_indexedPassagePage || input.loadGeneration != m_lastLoadGeneration;
    m_lastLoadGeneration = input.loadGeneration;
    m_lastPassage = input.matchedPassage;
    m_indexedPassagePage = input.indexedPassagePage;
    m_onPassageLocation = input.onPassageLocation;

    // The same document keeps its texts, so only the parts of the input that changed are redone.
    if (sameDocument) {
        if (passageChanged)
            resolvePassage();
        if (query != m_lastQuery) {
            m_passageJumpActive = false;
            m_lastQuery = query;
            // A query change comes from typing, so the find waits out the pause before scanning.
            reloadMatches(query, true);
        }
        if (terms != m_lastHighlightTerms) {
            m_lastHighlightTerms = terms;
            rebuildTermSelections(terms, true);
        }
    } else {
        // Nothing of the old document survives it, and a jump that came with the new one is
        // not carried out: only a later request is the person's.
        cancelPendingWork();
        m_passagePageIndex.reset();
        m_pageTexts.clear();
        m_passageJumpActive = false;
        // Taking the input's passage command version here means the passage jump check below does
        // not fire for a new document.
        m_lastPassageCommandVersion = input.passageCommandVersion;
        m_lastPath = input.path;
        m_hasPath = true;
        m_lastHighlightTerms = terms;
        m_lastQuery = query;
        m_termHighlights.clear();
        m_termHighlightsByPage.clear();
        m_matches.clear();
        m_matchesByPage.clear();
        m_currentIndex.reset();
        m_textLayerEmpty = false;
        startDocument(input.path);
    }

    // The jump happens only when the passage's page is known and inside the document; otherwise
    // the command version is still taken and the request is dropped.
    if (input.passageCommandVersion != m_lastPassageCommandVersion) {
        m_lastPassageCommandVersion = input.passageCommandVersion;
        if (m_passagePageIndex && *m_passagePageIndex < pageCount()) {
            m_passageJumpActive = true;
            // A navigation still waiting for matches is dropped, so a later find result does not
            // move the view away from the passage.
            m_pendingNavigation.reset();
            goToPage(*m_passagePageIndex);
        }
    }
    if (input.commandVersion != m_lastCommandVersion) {
        // An explicit navigation ends the passage jump, so later find results may move the view
        // again.
        m_passageJumpActive = false;
        m_lastCommandVersion = input.commandVersion;
        apply(input.navigationAction);
    }
}

void SearchablePdfPreview::cancelPendingWork()
{
    // Each source is cancelled and then replaced by a fresh one, so work started afterwards gets a
    // token that is not cancelled.
    for (CancellationSource *source :
         {&m_passageCancellation, &m_loadCancellation, &m_findCancellation, &m_termCancellation}) {
        source->cancel();
        *source = CancellationSource();
    }
    // The flags are cleared here because the cancelled coroutines return early without clearing
    // them.
    m_readingTexts = false;
    m_findRunning = false;
    m_termScanRunning = false;
}

// ---- Loading ------------------------------------------------------------------------------

void SearchablePdfPreview::startDocument(const QString &path)
{
    // The new generation makes opened and rendered signals, and text reads, for the previous
    // document be ignored.
    ++m_documentGeneration;
    m_documentOpen = false;
    m_layout = PdfPageLayout();
    m_imageCache.clear();
    m_failedPages.clear();
    // With an empty layout the content size gives both scroll bars a range of 0 until the document
    // opens.
    updateScrollBars();
    viewport()->update();
    m_renderThread.open(m_documentGeneration, path);
}

void SearchablePdfPreview::documentOpened(quint64 generation, const PdfDocumentOutline &outline)
{
    if (generation != m_documentGeneration)
        return;
    // An onlineOnly outcome changes nothing: no layout, no text reading and no match state.
    if (outline.status == PdfDocumentOutline::Status::onlineOnly)
        return;
    // The document counts as open only when it opened with at least one page.
    m_documentOpen = outline.status == PdfDocumentOutline::Status::opened && !outline.pageSizes.isEmpty();
    if (m_documentOpen)
        m_layout = PdfPageLayout(outline.pageSizes, m_zoomLevel, viewport()->width());
    updateScrollBars();
    // Lines are read from their start: a page wider than the view shows its left edge until
    // a match is centred.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(m_documentOpen ? int(std::floor(m_layout.pageRect(0).left() - pageGap)) : 0);
    viewport()->update();
    log(QStringLiteral("Document loaded: %1 pages, query='%2', highlights=%3")
            .arg(QString::number(pageCount()), m_lastQuery, quotedList(m_lastHighlightTerms)));
    if (!m_documentOpen) {
        // Even a document that failed to open goes through the passage, find and term steps with
        // empty texts, so whatever waits for texts is settled.
        pageTextsRead({});
        return;
    }
    resolvePassage();
    // While this is set, resolvePassage, reloadMatches and rebuildTermSelections wait instead of
    // scanning texts that are not there yet.
    m_readingTexts = true;
    runDetached(readPageTexts(QPointer(this), m_lastPath, m_documentGeneration, m_beforeReadingTexts,
                              m_loadCancellation.token()),
                "Reading the page texts of a PDF");
}

QCoro::Task<void> SearchablePdfPreview::readPageTexts(QPointer<SearchablePdfPreview> self, QString path,
                                                      quint64 generation, std::function<void()> seam,
                                                      CancellationToken token)
{
    QList<PdfPageText> texts;
    try {
        // The text copy is opened on a background thread, so a large file does not hold up the
        // main thread.
        auto open = withBackgroundWork(
            [path, seam](const CancellationToken &) {
                if (seam)
                    seam();
                return openForText(path);
            },
            token);
        const std::shared_ptr<TextDocument> document = co_await open;
        texts.reserve(document->pageCount);
        // Pages are read in batches of textPagesPerVisit; 40 pages are read as [0, 16), [16, 32)
        // and [32, 40).
        for (qsizetype from = 0; from < document->pageCount; from += textPagesPerVisit) {
            const qsizetype to = std::min(document->pageCount, from + textPagesPerVisit);
            auto read = withBackgroundWork(
                [document, from, to](const CancellationToken &token) { return readTexts(*document, from, to, token); },
                token);
            texts.append(co_await read);
            // After each batch the widget may be gone or showing another document, and then
            // reading stops without handing anything over.
            if (!self || token.isCancelled() || self->m_documentGeneration != generation)
                co_return;
        }
    } catch (const CancellationError &) {
        co_return;
    }
    // The same check again after the last batch, before the texts are handed over.
    if (!self || token.isCancelled() || self->m_documentGeneration != generation)
        co_return;
    self->pageTextsRead(std::move(texts));
}

void SearchablePdfPreview::pageTextsRead(QList<PdfPageText> texts)
{
    // Reading is over, so the deferred passage, find and term work can now run against these
    // texts.
    m_readingTexts = false;
    m_pageTexts = std::move(texts);
    resolvePassage();
    reloadMatches(m_lastQuery, false);
    rebuildTermSelections(m_lastHighlightTerms, false);
}

// ---- The passage --------------------------------------------------------------------------

void SearchablePdfPreview::resolvePassage()
{
    // A new resolution cancels any locate still running, and the page is unknown until this one
    // answers.
    m_passageCancellation.cancel();
    m_passageCancellation = CancellationSource();
    m_passagePageIndex.reset();
    if (m_lastPassage.isEmpty())
        return;
    // The index's page is trusted when the shown document has it; otherwise the passage is
    // looked for in the page texts, which a document still being read does not have yet: it
    // is resolved again when they come.
    std::optional<qint64> trusted;
    // The indexed page is 1-based and trusted only when it lies within the open document's pages.
    if (m_indexedPassagePage && *m_indexedPassagePage >= 1 && *m_indexedPassagePage <= pageCount())
        trusted = m_indexedPassagePage;
    // Without a trusted page and with texts still being read, the passage is located later from
    // pageTextsRead.
    if (!trusted && m_readingTexts)
        return;
    runDetached(locatePassage(QPointer(this), textsOf(m_pageTexts), m_lastPath, m_lastPassage, trusted,
                              m_passageCancellation.token()),
                "Finding the page of a PDF passage");
}

QCoro::Task<void> SearchablePdfPreview::locatePassage(QPointer<SearchablePdfPreview> self, QStringList pageTexts,
                                                      QString path, QString passage,
                                                      std::optional<qint64> trustedPage, CancellationToken token)
{
    std::optional<qsizetype> pageIndex;
    try {
        co_await yieldToEventLoop();
        if (trustedPage) {
            // The trusted page is 1-based; the stored index is 0-based.
            pageIndex = *trustedPage - 1;
        } else {
            auto locate = withBackgroundWork(
                [pageTexts, passage](const CancellationToken &token) {
                    return PreviewPassageLocator::pageIndex(passage, pageTexts, token);
                },
                token);
            pageIndex = co_await locate;
        }
    } catch (const CancellationError &) {
        co_return;
    } catch (const std::exception &) {
        pageIndex.reset();
    }
    // An answer for a different file or passage than the one now shown is dropped.
    if (!self || token.isCancelled() || self->m_lastPath != path || self->m_lastPassage != passage)
        co_return;
    self->m_passagePageIndex = pageIndex;
    if (self->m_onPassageLocation) {
        // The callback gets the 1-based page, or nullopt when the passage was not found.
        const std::optional<qint64> page = pageIndex ? std::optional<qint64>(*pageIndex + 1) : std::nullopt;
        self->m_onPassageLocation(page, passage);
    }
}

// ---- Finding ------------------------------------------------------------------------------

void SearchablePdfPreview::reloadMatches(const QString &query, bool debounce)
{
    m_findCancellation.cancel();
    m_findCancellation = CancellationSource();
    m_findRunning = false;
    // A navigation waiting for the previous query's matches does not carry over to the new query.
    m_pendingNavigation.reset();
    if (hasDocument() && !query.isEmpty()) {
        if (m_readingTexts) {
            // Answered without the typing pause when the texts are there.
            publishMatchState(m_matches.size(), std::nullopt);
            return;
        }
        // Only the find with the latest generation may apply its result, even when a cancelled one
        // finishes after it.
        ++m_findGeneration;
        m_findRunning = true;
        runDetached(find(QPointer(this), m_pageTexts, query, debounce, m_findGeneration, m_findCancellation.token()),
                    "Finding in a PDF");
        return;
    }
    // With no document or an empty query, matches are cleared and a count of 0 is published.
    m_matches.clear();
    m_matchesByPage.clear();
    m_currentIndex.reset();
    m_textLayerEmpty = false;
    viewport()->update();
    publishMatchState(0, std::nullopt);
}

QCoro::Task<void> SearchablePdfPreview::find(QPointer<SearchablePdfPreview> self, QList<PdfPageText> pageTexts,
                                             QString query, bool debounce, quint64 generation,
                                             CancellationToken token)
{
    FindScanOutcome outcome;
    QList<PdfHighlight> highlights;
    try {
        const bool ready = co_await readyToScan(debounce, token);
        if (!ready)
            co_return;
        auto scan = withUserInitiatedWork(
            [pageTexts, query](const CancellationToken &token) {
                // The locations and their rectangles are both computed on the worker thread, so
                // the main thread only stores the result.
                FindScanOutcome found = PdfFindScan::scanFindLocations(pageTexts, query, token);
                QList<PdfHighlight> placed = PdfFindScan::matchHighlights(pageTexts, found.locations);
                return std::pair(std::move(found), std::move(placed));
            },
            token);
        std::tie(outcome, highlights) = co_await scan;
    } catch (const CancellationError &) {
        co_return;
    }
    // A find that was superseded or cancelled, or whose widget is gone, leaves the state
    // untouched.
    if (!self || token.isCancelled() || self->m_findGeneration != generation)
        co_return;
    self->m_findRunning = false;
    self->applyFindOutcome(outcome, std::move(highlights));
    self->log(QStringLiteral("find('%1') → %2 matches").arg(query, QString::number(self->m_matches.size())));
}

void SearchablePdfPreview::applyFindOutcome(const FindScanOutcome &outcome, QList<PdfHighlight> highlights)
{
    m_textLayerEmpty = outcome.textLayerEmpty;
    // Only highlights on pages below pageCount() are kept, so painting and focusing look up only
    // pages the layout has.
    highlights.removeIf([this](const PdfHighlight &highlight) { return highlight.location.pageIndex >= pageCount(); });
    m_matches = std::move(highlights);
    m_matchesByPage = byPage(m_matches);
    // A new result starts at the first match, or has no current match when there is none.
    m_currentIndex = m_matches.isEmpty() ? std::nullopt : std::optional<qsizetype>(0);
    viewport()->update();
    // A navigation that arrived while there were no matches is carried out now; otherwise the
    // first match is centred, unless a passage jump is holding the view.
    if (m_pendingNavigation && !m_matches.isEmpty()) {
        const PreviewNavigationAction pending = *m_pendingNavigation;
        m_pendingNavigation.reset();
        apply(pending);
    } else if (!m_passageJumpActive) {
        focusCurrentMatch();
    }
}

void SearchablePdfPreview::rebuildTermSelections(const QStringList &terms, bool debounce)
{
    m_termCancellation.cancel();
    m_termCancellation = CancellationSource();
    m_termScanRunning = false;
    // Terms are scanned only when there is a document and at least one term; otherwise the
    // highlights are cleared below.
    if (hasDocument() && !terms.isEmpty()) {
        // A document still being read is scanned when its texts come.
        if (m_readingTexts)
            return;
        // As with find, the generation lets only the latest term scan apply.
        ++m_termGeneration;
        m_termScanRunning = true;
        runDetached(scanTerms(QPointer(this), m_pageTexts, terms, debounce, m_termGeneration,
                              m_termCancellation.token()),
                    "Highlighting terms in a PDF");
        return;
    }
    setTermHighlights({});
}

QCoro::Task<void> SearchablePdfPreview::scanTerms(QPointer<SearchablePdfPreview> self, QList<PdfPageText> pageTexts,
                                                  QStringList terms, bool debounce, quint64 generation,
                                                  CancellationToken token)
{
    QList<PdfHighlight> highlights;
    try {
        const bool ready = co_await readyToScan(debounce, token);
        if (!ready)
            co_return;
        auto scan = withUserInitiatedWork(
            [pageTexts, terms](const CancellationToken &token) {
                return PdfFindScan::termHighlights(pageTexts, PdfFindScan::scanTermLocations(pageTexts, terms, token));
            },
            token);
        highlights = co_await scan;
    } catch (const CancellationError &) {
        co_return;
    }
    // A stale or cancelled term scan is dropped without touching the drawn highlights.
    if (!self || token.isCancelled() || self->m_termGeneration != generation)
        co_return;
    self->m_termScanRunning = false;
    self->setTermHighlights(std::move(highlights));
}

void SearchablePdfPreview::setTermHighlights(QList<PdfHighlight> highlights)
{
    // Term highlights beyond the page count are dropped, as find matches are.
    highlights.removeIf([this](const PdfHighlight &highlight) { return highlight.location.pageIndex >= pageCount(); });
    m_termHighlights = std::move(highlights);
    m_termHighlightsByPage = byPage(m_termHighlights);
    viewport()->update();
}

// ---- Navigation ---------------------------------------------------------------------------

void SearchablePdfPreview::apply(PreviewNavigationAction action)
{
    const qsizetype count = m_matches.size();
    // With no matches the action is kept and carried out by applyFindOutcome once a find brings
    // matches.
    if (count == 0) {
        m_pendingNavigation = action;
        publishMatchState(0, std::nullopt);
        return;
    }
    m_pendingNavigation.reset();
    switch (action) {
    case PreviewNavigationAction::previous:
        // Wraps backwards: with 5 matches, index 0 goes to 4, and no current match also goes to 4.
        m_currentIndex = (m_currentIndex.value_or(0) - 1 + count) % count;
        break;
    case PreviewNavigationAction::next:
        // Wraps forwards: with 5 matches, index 4 goes to 0, and no current match goes to 0.
        m_currentIndex = (m_currentIndex.value_or(-1) + 1 + count) % count;
        break;
    case PreviewNavigationAction::restart:
        m_currentIndex = 0;
        break;
    }
    focusCurrentMatch();
}

void SearchablePdfPreview::focusCurrentMatch()
{
    const qsizetype count = m_matches.size();
    // With no valid current match only the count is published and the view stays where it is.
    if (!m_currentIndex || *m_currentIndex < 0 || *m_currentIndex >= count) {
        publishMatchState(count, std::nullopt);
        return;
    }
    const PdfHighlight &current = m_matches.at(*m_currentIndex);
    QRectF bounds;
    // The union of the match's rectangles, starting from a null rectangle, which united with a
    // rectangle gives that rectangle.
    for (const QRectF &rect : current.rectangles)
        bounds = bounds.united(rect);
    // The scroll bars clamp the values, so a match near an edge of the document is shown as near
    // the centre as the range allows.
    centreOn(m_layout.toContent(current.location.pageIndex, bounds).center());
    viewport()->update();
    // The current match is published 1-based.
    publishMatchState(count, *m_currentIndex + 1);
}

void SearchablePdfPreview::publishMatchState(qint64 total, std::optional<qint64> current)
{
    // Queued with this widget as context, so the callback runs after the current call returns and
    // is dropped if the widget is deleted first; the text-layer flag is captured as it is now.
    QMetaObject::invokeMethod(
        this,
        [this, total, current, textLayerEmpty = m_textLayerEmpty] {
            if (m_onMatchStateChange)
                m_onMatchStateChange(total, current, textLayerEmpty);
        },
        Qt::QueuedConnection);
}

void SearchablePdfPreview::log(const QString &message)
{
    // Every message goes to the system log; the debug callback gets it only when set, through a
    // queued call.
    writeSystemLog(QStringLiteral("PDF: ") + message);
    if (!m_onDebugLog)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (m_onDebugLog)
                m_onDebugLog(message);
        },
        Qt::QueuedConnection);
}

// ---- Geometry -----------------------------------------------------------------------------

void SearchablePdfPreview::setZoomLevel(double level)
{
    // An unchanged level avoids rebuilding the layout.
    if (m_zoomLevel == level)
        return;
    m_zoomLevel = level;
    relayout();
}

void SearchablePdfPreview::relayout()
{
    // The layout is rebuilt from the page sizes it already holds, for the new zoom and viewport
    // width.
    if (m_documentOpen)
        m_layout = PdfPageLayout(m_layout.pageSizes(), m_zoomLevel, viewport()->width());
    updateScrollBars();
    viewport()->update();
}

void SearchablePdfPreview::updateScrollBars()
{
    const QSize viewportSize = viewport()->size();
    const QSizeF content = m_layout.contentSize();
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    // The range is the content height rounded up, minus the viewport, never below 0; content
    // 2500.3 high in an 800 high viewport gives 1701.
    vertical->setRange(0, std::max(0, int(std::ceil(content.height())) - viewportSize.height()));
    vertical->setPageStep(viewportSize.height());
    horizontal->setRange(0, std::max(0, int(std::ceil(content.width())) - viewportSize.width()));
    horizontal->setPageStep(viewportSize.width());
}

QPointF SearchablePdfPreview::contentOffset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF SearchablePdfPreview::visibleContentRect() const
{
    return QRectF(contentOffset(), QSizeF(viewport()->size()));
}

void SearchablePdfPreview::centreOn(QPointF contentPoint)
{
    const QSize size = viewport()->size();
    // Subtracting half the viewport puts the point at the viewport's centre.
    horizontalScrollBar()->setValue(int(std::lround(contentPoint.x() - size.width() / 2.0)));
    verticalScrollBar()->setValue(int(std::lround(contentPoint.y() - size.height() / 2.0)));
}

void SearchablePdfPreview::goToPage(qsizetype pageIndex)
{
    if (pageIndex < 0 || pageIndex >= pageCount())
        return;
    // Scrolls to the top of the page minus the gap, so the gap above the page stays in view.
    verticalScrollBar()->setValue(int(std::floor(m_layout.pageRect(pageIndex).top() - pageGap)));
}

qsizetype SearchablePdfPreview::currentPageIndex() const
{
    const QRectF visible = visibleContentRect();
    // Samples the point at the view's horizontal centre, one gap below its top; page 0 when no
    // page is near.
    return m_layout.nearestPage(QPointF(visible.center().x(), visible.top() + pageGap)).value_or(0);
}

void SearchablePdfPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The viewport width changed, so the layout is rebuilt before renders are asked for.
    relayout();
    scheduleRenders();
}

void SearchablePdfPreview::scrollContentsBy(int, int)
{
    // The offsets are ignored: the whole viewport is repainted from the scroll bars' values.
    viewport()->update();
    scheduleRenders();
}

// ---- Rendering ----------------------------------------------------------------------------

double SearchablePdfPreview::renderScale() const
{
    // Rendering stops at highestRenderedZoom and then scales with the screen's pixel ratio: zoom
    // 3.0 on a ratio 2 screen renders at 4.0, and zoom 1.5 at ratio 1 renders at 1.5.
    return std::min(m_zoomLevel, highestRenderedZoom) * viewport()->devicePixelRatioF();
}

bool SearchablePdfPreview::isPageRendered(qsizetype pageIndex) const
{
    return m_imageCache.contains(pageIndex, renderScale());
}

void SearchablePdfPreview::scheduleRenders()
{
    // A running timer already covers this turn of the event loop, so several calls send one
    // request.
    if (m_documentOpen && !m_renderTimer.isActive())
        m_renderTimer.start();
}

void SearchablePdfPreview::requestVisibleRenders()
{
    if (!m_documentOpen)
        return;
    const auto visible = m_layout.pagesIn(visibleContentRect());
    if (!visible)
        return;
    const double scale = renderScale();
    QList<PdfRenderThread::PageRequest> wanted;
    // Skips pages out of range, pages that failed at the current scale, and pages already cached
    // at this scale.
    const auto want = [&](qsizetype page) {
        if (page >= 0 && page < pageCount() && !m_failedPages.contains(page) && !m_imageCache.contains(page, scale))
            wanted.append({page, scale});
    };
    for (qsizetype page = visible->first; page <= visible->second; ++page)
        want(page);
    // The pages next to the view are ready before a scroll reaches them.
    want(visible->second + 1);
    want(visible->first - 1);
    // The whole wish list for the current generation is sent each time, even when empty.
    m_renderThread.request(m_documentGeneration, std::move(wanted));
}

void SearchablePdfPreview::pageRendered(quint64 generation, qsizetype pageIndex, double scale, const QImage &image)
{
    // Pages from an older document or outside the current one are dropped.
    if (generation != m_documentGeneration || pageIndex < 0 || pageIndex >= pageCount())
        return;
    if (image.isNull()) {
        // Only a failure at the current scale marks the page, and a marked page is not asked for
        // again until a new document clears the set.
        if (scale == renderScale())
            m_failedPages.insert(pageIndex);
        return;
    }
    m_imageCache.insert(pageIndex, scale, image);
    const QRectF page = m_layout.pageRect(pageIndex).translated(-contentOffset());
    // Only the page's area is repainted, grown by one pixel to take in its frame.
    viewport()->update(page.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// A one-pixel line just outside the page, as four filled strips: an outline stroked with a
// translucent pen takes the painter's slow path, which dominated the paint while scrolling.
void SearchablePdfPreview::paintFrame(QPainter &painter, const QRectF &page)
{
    // The frame lies one pixel outside the page's aligned rectangle on every side.
    const QRect inner = page.toAlignedRect();
    const QRect outer = inner.adjusted(-1, -1, 1, 1);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), frameColor);
    painter.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), frameColor);
    painter.fillRect(QRect(outer.left(), inner.top(), 1, inner.height()), frameColor);
    painter.fillRect(QRect(outer.right(), inner.top(), 1, inner.height()), frameColor);
}

void SearchablePdfPreview::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    if (!m_documentOpen)
        return;
    const QPointF offset = contentOffset();
    // The exposed rectangle is moved into content coordinates to find the pages it touches.
    const auto pages = m_layout.pagesIn(QRectF(event->rect()).translated(offset));
    if (!pages)
        return;
    const double scale = renderScale();
    QList<qsizetype> painted;
    for (qsizetype page = pages->first; page <= pages->second; ++page) {
        const QRectF target = m_layout.pageRect(page).translated(-offset);
        paintFrame(painter, target);
        // An image at another scale, scaled into place, stands in until one at the current scale
        // arrives.
        QImage image = m_imageCache.find(page, scale);
        const bool rendered = !image.isNull();
        if (!rendered)
            image = m_imageCache.findAnyScale(page);
        if (rendered) {
            // Rendered for this zoom: copied pixel for pixel, as scaling it at every paint
            // would cost the main thread more than a frame while the person scrolls.
            image.setDevicePixelRatio(viewport()->devicePixelRatioF());
            const double ratio = image.devicePixelRatio();
            // The position is snapped to whole device pixels so the image is drawn unscaled; a
            // left edge of 10.3 at ratio 2 becomes round(20.6) / 2 = 10.5.
            painter.drawImage(QPointF(std::round(target.left() * ratio) / ratio, std::round(target.top() * ratio) / ratio),
                              image);
        } else if (!image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, image);
        } else {
            // A page with no image yet shows its 1-based number.
            painter.setPen(placeholderTextColor);
            painter.drawText(target, Qt::AlignCenter, QString::number(page + 1));
        }
        painter.setPen(Qt::NoPen);
        // Multiply darkens the page under the colour, so the text stays readable through the
        // highlight.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        for (const qsizetype index : m_termHighlightsByPage.value(page)) {
            const PdfHighlight &highlight = m_termHighlights.at(index);
            const QColor color = PreviewHighlightPalette::termColor(highlight.termIndex);
            for (const QRectF &rect : highlight.rectangles)
                painter.fillRect(m_layout.toContent(page, rect).translated(-offset), color);
        }
        for (const qsizetype index : m_matchesByPage.value(page)) {
            // The current find match gets its own colour, which marks it among the other matches.
            const QColor color = index == m_currentIndex ? PreviewHighlightPalette::activeFindMatchColor()
                                                         : PreviewHighlightPalette::findMatchColor();
            for (const QRectF &rect : m_matches.at(index).rectangles)
                painter.fillRect(m_layout.toContent(page, rect).translated(-offset), color);
        }
        // Normal composition is restored before the next page's image and frame are drawn.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Only pages drawn from an image at the current scale are reported as painted.
        if (rendered)
            painted.append(page);
    }
    // Asking after every paint lets pages that were missing get rendered.
    scheduleRenders();
    // The signals are emitted only after the whole paint has been drawn.
    for (const qsizetype page : painted)
        emit pagePainted(page);
}
