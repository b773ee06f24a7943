/*
 * Shows a stored text with its long lines broken, finds the search's highlight terms and the find
 * query in it away from the widget's own code, and selects and centres the current match. setInput
 * decides what changed and calls scheduleSearch, which cancels the running search and starts the
 * search coroutine; its result reaches applySearchResult only if its generation is still the
 * latest, and then renderHighlights. Navigation that arrives while a search runs is stored as a
 * pending offset and applied to the result. A match whose text is not laid out yet is kept in
 * m_awaitedMatch until visibleTextChanged reports that the layout has reached it.
 */
#include "SearchableTextPreview.h"

#include "PreviewHighlightPalette.h"
#include "PreviewSearchHighlightExtractor.h"
#include "PreviewTextMatchFinder.h"
#include "PreviewZoomCenter.h"

#include "App/Views/DetachedTask.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationError.h"
#include "Support/SleepFor.h"
#include "Support/WithUserInitiatedWork.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <utility>

namespace {

// Without a file, the document is its stored text; this key names it.
const QString fallbackDocumentKey = QStringLiteral("__fallback__");

// The typing pause before a search starts; a new document is searched at once, without it.
constexpr std::chrono::milliseconds searchDebounce {200};

// The characters at which the view starts a new paragraph; the preview's text holds no CR.
bool isBlockSeparator(QChar character)
{
    return character == u'\n' || character == QChar::ParagraphSeparator;
}

}

// Turns the offset gathered while a search ran into a match index. A restart counts from 0 instead
// of the current match.
qsizetype SearchableTextPreview::PendingNavigation::index(qsizetype start, qsizetype count) const
{
    const qsizetype base = restarts ? 0 : start;
    // In C++ the remainder of a negative offset is negative, so the sum is wrapped once more. For
    // example, start 2, count 5 and offset -3 give (2 - 3) % 5 = -1, then (-1 + 5) % 5 = 4.
    // Reducing the offset first keeps the sum small.
    return ((base + offset % count) % count + count) % count;
}

SearchableTextPreview::SearchableTextPreview(MatchStateCallback onMatchStateChange, QWidget *parent)
    : PreviewTextView(parent)
    , m_onMatchStateChange(std::move(onMatchStateChange))
{
    setObjectName(QStringLiteral("searchableTextPreview"));
    // The current match is also the selection; it is painted in the current match's colour,
    // so the selection does not hide it.
    QPalette page = palette();
    page.setColor(QPalette::Highlight, PreviewHighlightPalette::activeFindMatchColor());
    page.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(page);
    QTextDocument *shown = createDocument();
    QTextOption option = shown->defaultTextOption();
    option.setTabStopDistance(28);
    shown->setDefaultTextOption(option);
    replaceDocument(shown);
    // Scrolling and layout report many changes in one turn of the event loop; the visible
    // highlights are made once after them.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    // The zero interval with a single shot merges every change reported in one turn of the event
    // loop into one refresh.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { m_renderer.refresh(this); });
    connect(this, &PreviewTextView::visibleTextChanged, &m_refreshTimer, qOverload<>(&QTimer::start));
    // The layout reports each stretch it adds by the document's new size.
    connect(this, &PreviewTextView::visibleTextChanged, this, &SearchableTextPreview::showAwaitedMatch);
}

SearchableTextPreview::~SearchableTextPreview()
{
    // Cancels the token so a search still working stops early; its result is dropped anyway,
    // because the QPointer it holds becomes null.
    cancelPendingWork();
}

QString SearchableTextPreview::shownTextFor(const QString &storedText)
{
    QString text = TextUtilities::normalizedPreviewText(storedText);
    // An empty text, or one that is empty after normalising, shows this notice instead.
    if (text.isEmpty())
        return QStringLiteral("No preview available");
    // Each break replaces one space by one newline, so the length does not change and match
    // positions in m_shownText stay valid in the document.
    QChar *characters = text.data();
    const qsizetype size = text.size();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (isBlockSeparator(characters[i])) {
            lineStart = i + 1;
            continue;
        }
        if (i - lineStart < longestShownLine)
            continue;
        // The line has grown too long: break it at its last space, or failing that at the
        // next one, which the walk then reaches as it goes on.
        qsizetype space = i;
        // The walk back also stops at the line's first character, which the check below still
        // tests for a space.
        while (space > lineStart && characters[space] != u' ')
            --space;
        if (characters[space] == u' ') {
            characters[space] = u'\n';
            lineStart = space + 1;
        } else {
            // With no space before, the line is broken at the first space after; if a paragraph
            // end or the end of the text comes first, the line is left whole and the walk resumes
            // after it.
            qsizetype next = i + 1;
            while (next < size && characters[next] != u' ' && !isBlockSeparator(characters[next]))
                ++next;
            if (next < size && characters[next] == u' ')
                characters[next] = u'\n';
            lineStart = next + 1;
            i = next;
        }
    }
    return text;
}

QList<PreviewTextRange> SearchableTextPreview::findMatches(const QString &text, const QString &query,
                                                           const CancellationToken &token)
{
    QList<PreviewTextRange> ranges = PreviewTextMatchFinder::matchRanges(text, query, token);
    // Matches of the whole query win; only when there are none is it split into words.
    if (!ranges.isEmpty())
        return ranges;
    const QStringList words = TextUtilities::collapsedWhitespace(query).split(u' ', Qt::SkipEmptyParts);
    // A single word is the query itself, which has already been tried.
    if (words.size() < 2)
        return {};
    for (const QString &word : words) {
        if (token.isCancelled())
            return {};
        ranges = PreviewTextMatchFinder::matchRanges(text, word, token);
        if (!ranges.isEmpty())
            return ranges;
    }
    return {};
}

void SearchableTextPreview::setInput(const SearchableTextPreviewInput &input)
{
    PreviewZoomCenter::apply(input.zoomLevel, *this);
    // Also true on the first call, when no key has been stored yet.
    const bool documentChanged = m_lastDocumentKey != fallbackDocumentKey || input.fallbackText != m_lastFallbackText;
    const QString query = input.searchQuery.trimmed();
    const QStringList terms = PreviewSearchHighlightExtractor::visibleHighlightTerms(input.highlightTerms, query);
    if (documentChanged) {
        m_lastDocumentKey = fallbackDocumentKey;
        m_lastFallbackText = input.fallbackText;
        // The term ranges are cached for one text, so they are cleared together with it.
        m_lastHighlightTerms.clear();
        m_lastQuery.clear();
        m_termRanges.clear();
        m_renderer.setHighlights({}, this);
        m_matches.clear();
        m_currentIndex.reset();
        showDocument(input.fallbackText);
        m_lastHighlightTerms = terms;
        m_lastQuery = query;
        // No debounce, and navigation starts over, because no earlier match belongs to the new
        // text.
        scheduleSearch(query, terms, false, true);
    } else if (terms != m_lastHighlightTerms || query != m_lastQuery) {
        const bool queryChanged = query != m_lastQuery;
        m_lastHighlightTerms = terms;
        m_lastQuery = query;
        // A change to the terms alone keeps the current match and any pending navigation; a
        // changed query starts them over.
        scheduleSearch(query, terms, true, queryChanged);
    }
    // This runs after any search is scheduled, so apply sees that the search is running and stores
    // the command as pending.
    if (input.commandVersion != m_lastCommandVersion) {
        m_lastCommandVersion = input.commandVersion;
        apply(input.navigationAction);
    }
}

void SearchableTextPreview::showDocument(const QString &fallbackText)
{
    // An awaited range points into the old document.
    m_awaitedMatch.reset();
    m_shownText = shownTextFor(fallbackText);
    QTextDocument *shown = createDocument();
    QTextCursor cursor(shown);
    QTextBlockFormat paragraph;
    // The inserted newlines start new blocks that take this format, so the spacing applies to
    // every paragraph.
    paragraph.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    paragraph.setBottomMargin(11);
    cursor.setBlockFormat(paragraph);
    QTextCharFormat characters;
    characters.setForeground(Qt::black);
    cursor.setCharFormat(characters);
    cursor.insertText(m_shownText);
    replaceDocument(shown);
    setTextCursor(QTextCursor(shown));
}

void SearchableTextPreview::cancelPendingWork()
{
    m_searchCancellation.cancel();
    // The old token stays cancelled; a fresh source gives the next search a token that is not.
    m_searchCancellation = CancellationSource();
    m_searchRunning = false;
    // Results already on their way carry the old generation, and search drops them.
    ++m_searchGeneration;
    m_pendingNavigation.reset();
}

void SearchableTextPreview::scheduleSearch(const QString &query, const QStringList &terms, bool debounce,
                                           bool resetNavigation)
{
    // These are read before cancelPendingWork clears the pending navigation.
    const std::optional<PendingNavigation> keptNavigation = resetNavigation ? std::nullopt : m_pendingNavigation;
    const std::optional<qsizetype> keptIndex = resetNavigation ? std::nullopt : m_currentIndex;
    cancelPendingWork();
    m_pendingNavigation = keptNavigation;
    m_matches.clear();
    m_renderer.setHighlights({}, this);
    m_currentIndex = keptIndex;
    if (query.isEmpty() && terms.isEmpty()) {
        // With nothing to find, the widget still reports zero matches and clears the selection.
        renderHighlights(false);
        return;
    }
    m_searchRunning = true;
    // The cached term ranges go along, so terms already found in this text are not searched for
    // again.
    runDetached(search(QPointer<SearchableTextPreview>(this), m_shownText, query, terms, m_termRanges, debounce,
                       m_searchGeneration, m_searchCancellation.token()),
                "Finding in the text preview");
}

QCoro::Task<void> SearchableTextPreview::search(QPointer<SearchableTextPreview> self, QString text, QString query,
                                                QStringList terms,
                                                QHash<QString, QList<PreviewTextRange>> knownTermRanges,
                                                bool debounce, quint64 generation, CancellationToken token)
{
    TextPreviewHighlights result;
    try {
        if (debounce)
            co_await sleepFor(searchDebounce, token);
        if (token.isCancelled())
            co_return;
        auto work = withUserInitiatedWork(
            [text = std::move(text), query = std::move(query), terms = std::move(terms),
             known = std::move(knownTermRanges)](const CancellationToken &token) {
                TextPreviewHighlights found;
                // found.terms keeps the order of terms; applySearchResult pairs them by index with
                // m_lastHighlightTerms.
                for (const QString &term : terms) {
                    if (token.isCancelled())
                        return TextPreviewHighlights {};
                    const auto knownRanges = known.constFind(term);
                    found.terms.append(knownRanges != known.cend()
                                           ? *knownRanges
                                           : PreviewTextMatchFinder::matchRanges(text, term, token));
                }
                found.matches = findMatches(text, query, token);
                return found;
            },
            token);
        result = co_await std::move(work);
    } catch (const CancellationError &) {
        co_return;
    }
    // Only the latest search still alive for a widget that still exists is applied;
    // cancelPendingWork bumps the generation for any newer one.
    if (!self || token.isCancelled() || self->m_searchGeneration != generation)
        co_return;
    self->applySearchResult(std::move(result));
}

void SearchableTextPreview::applySearchResult(TextPreviewHighlights result)
{
    m_searchRunning = false;
    // The result belongs to the last search scheduled, which looked for the last terms.
    for (qsizetype i = 0; i < m_lastHighlightTerms.size() && i < result.terms.size(); ++i)
        m_termRanges.insert(m_lastHighlightTerms.at(i), result.terms.at(i));
    m_matches = result.matches;
    m_renderer.setHighlights(std::move(result), this);
    const qsizetype count = m_matches.size();
    if (count > 0)
        m_currentIndex = std::min(count - 1, m_currentIndex.value_or(0));
    else
        m_currentIndex.reset();
    bool scroll = count > 0;
    if (m_pendingNavigation) {
        const PendingNavigation pending = *m_pendingNavigation;
        m_pendingNavigation.reset();
        if (count > 0)
            m_currentIndex = pending.index(*m_currentIndex, count);
    }
    renderHighlights(scroll);
}

void SearchableTextPreview::apply(PreviewNavigationAction action)
{
    if (m_searchRunning) {
        // Presses gather in one offset: next adds 1 and previous subtracts 1. A restart clears it,
        // so later presses count from the first match.
        PendingNavigation pending = m_pendingNavigation.value_or(PendingNavigation {});
        switch (action) {
        case PreviewNavigationAction::next:
            ++pending.offset;
            break;
        case PreviewNavigationAction::previous:
            --pending.offset;
            break;
        case PreviewNavigationAction::restart:
            pending = {true, 0};
            break;
        }
        m_pendingNavigation = pending;
        return;
    }
    const qsizetype count = m_matches.size();
    if (count == 0) {
        renderHighlights(false);
        return;
    }
    switch (action) {
    case PreviewNavigationAction::next:
        // With no current match, next goes to the first match and previous to the last: (0 - 1 +
        // count) % count is count - 1.
        m_currentIndex = (m_currentIndex.value_or(-1) + 1 + count) % count;
        break;
    case PreviewNavigationAction::previous:
        m_currentIndex = (m_currentIndex.value_or(0) - 1 + count) % count;
        break;
    case PreviewNavigationAction::restart:
        m_currentIndex = 0;
        break;
    }
    renderHighlights(true);
}

void SearchableTextPreview::renderHighlights(bool scrollToCurrentMatch)
{
    // A newer current match replaces any match still waiting for layout.
    m_awaitedMatch.reset();
    const qsizetype count = m_matches.size();
    if (m_currentIndex && *m_currentIndex >= 0 && *m_currentIndex < count) {
        const PreviewTextRange range = m_matches.at(*m_currentIndex);
        m_renderer.select(range, this);
        publishMatchState(count, *m_currentIndex + 1);
        if (isLaidOut(range.end())) {
            showMatch(range, scrollToCurrentMatch);
            return;
        }
        // Selecting the match, or scrolling to it, would lay the whole text out up to it at
        // once, holding the main thread for as long as the text before it is long; it waits
        // for the layout, which goes on in short steps.
        selectWithoutScrolling(QTextCursor(document()));
        m_awaitedMatch = AwaitedMatch {range, scrollToCurrentMatch};
        return;
    }
    m_renderer.select(std::nullopt, this);
    selectWithoutScrolling(QTextCursor(document()));
    publishMatchState(count, std::nullopt);
}

void SearchableTextPreview::showMatch(const PreviewTextRange &range, bool scroll)
{
    QTextCursor cursor(document());
    // QTextCursor works with int positions.
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    selectWithoutScrolling(cursor);
    if (scroll)
        scrollToCentre(range);
}

void SearchableTextPreview::showAwaitedMatch()
{
    // Called on each layout step; it waits until the layout covers the match's end.
    if (!m_awaitedMatch || !isLaidOut(m_awaitedMatch->range.end()))
        return;
    // Cleared before it is shown, so a later layout step does not show it again.
    const AwaitedMatch awaited = *std::exchange(m_awaitedMatch, std::nullopt);
    showMatch(awaited.range, awaited.scroll);
}

void SearchableTextPreview::publishMatchState(qsizetype total, std::optional<qsizetype> current)
{
    // A queued call, so the callback never runs inside setInput or the search result handling.
    QMetaObject::invokeMethod(
        this,
        [this, total, current] {
            if (m_onMatchStateChange)
                m_onMatchStateChange(total, current);
        },
        Qt::QueuedConnection);
}

// Moving the selection away from a match, or to one the person is not navigating to, must
// not scroll: the view would otherwise jump to the top whenever a query finds nothing.
void SearchableTextPreview::selectWithoutScrolling(const QTextCursor &cursor)
{
    // setTextCursor scrolls to make the cursor visible; the scroll positions are saved here and
    // restored after it.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    setTextCursor(cursor);
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void SearchableTextPreview::scrollToCentre(const PreviewTextRange &range)
{
    QTextCursor cursor(document());
    cursor.setPosition(int(range.location));
    const QRect rect = cursorRect(cursor);
    const int viewportHeight = viewport()->height();
    // Only the match's start is tested: if it is already inside the viewport, the view does not
    // move.
    if (rect.top() >= 0 && rect.bottom() < viewportHeight)
        return;
    // Moves the start's centre to the viewport's middle. For example, scroll value 1000, centre at
    // y 900 and viewport height 400 give 1000 + 900 - 200 = 1700.
    scrollVerticallyTo(verticalScrollBar()->value() + rect.center().y() - viewportHeight / 2);
}
