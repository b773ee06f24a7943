/*
 * Keeps the window's view state in step with the search model. The list's setters mirror a value
 * into the table before comparing it, and a real change resets automatic loading and sends the
 * narrowing to the search model. refreshDisplayedResults derives the rows that are shown and
 * pushes out their count and the export state. A selection change set through setSelection ends in
 * selectionShown, which updates the table, the bar and the preview and then calls
 * startPreviewTasks. That method keys two cancellable tasks, the preview load and a delayed
 * indexed-page refresh, so that each restarts only when its key changes, after the previous one is
 * cancelled.
 */
#include "App/Shell/ContentView.h"

#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Search/AutomaticLoadMore.h"
#include "App/Search/SearchViewModel.h"
#include "App/Shell/CommandBarView.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Views/Console/DebugConsoleView.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Sidebar/SidebarView.h"
#include "App/Views/Status/StatusStripView.h"
#include "App/Views/Welcome/WelcomeView.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Support/CancellationError.h"
#include "Support/EventLoopYield.h"
#include "Support/SleepFor.h"

#include <QApplication>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeZone>

// The result flow: the window's state, the rows derived from the search model's, the
// selection kept across their changes, and the preview's tasks keyed by the selection.

// ---- Window state ----------------------------------------------------------------------------

std::optional<SearchResult> ContentView::selectedResult() const
{
    return m_displayed.row(m_selection.selectedID);
}

qint64 ContentView::lastAutomaticLoadTriggerCount() const
{
    return m_loadMore->lastTriggerCount();
}

bool ContentView::isShowingWelcome() const
{
    return m_workspace->currentWidget() == m_welcome;
}

// Unlike the list's setters, this returns before touching the sidebar when nothing changed. A new
// filter affects both what the search model narrows and how rows are derived, so it re-applies the
// filters, derives the rows again and then reconciles the selection against those new rows, in
// that order.
void ContentView::setSidebarFilter(const SidebarFilter &filter)
{
    if (filter == m_sidebarFilter)
        return;
    m_sidebarFilter = filter;
    m_sidebar->setSidebarFilter(filter);
    m_commandBar->setPanelTitle(filter.panelTitle());
    m_loadMore->reset();
    applySearchFilters();
    refreshDisplayedResults();
    reconcileSelectionAfterResultsChange();
}

void ContentView::setTableSortOrder(const ResultSortOrder &order)
{
    // The table is told even when the order is unchanged, so the header goes back to the stored
    // order if it showed something else.
    m_results->setTableSortOrder(order);
    if (order == m_tableSortOrder)
        return;
    m_tableSortOrder = order;
    // The table sorts by one column, so its order is the search model's order as it stands.
    m_search.setTableSort(order);
    // Only the rows are derived again here; the search filters and automatic loading are left as
    // they are.
    refreshDisplayedResults();
}

void ContentView::setResultNameFilter(const QString &text)
{
    // The value is mirrored before the comparison. A real change re-applies the search filters,
    // but the rows are not derived again in this method.
    m_results->setResultNameFilter(text);
    if (text == m_resultNameFilter)
        return;
    m_resultNameFilter = text;
    m_loadMore->reset();
    applySearchFilters();
}

void ContentView::setResultDateFilter(ResultDateFilter filter)
{
    m_results->setResultDateFilter(filter);
    if (filter == m_resultDateFilter)
        return;
    m_resultDateFilter = filter;
    m_loadMore->reset();
    applySearchFilters();
}

void ContentView::setResultTypeFilter(const QSet<QString> &types)
{
    m_results->setResultTypeFilter(types);
    if (types == m_resultTypeFilter)
        return;
    m_resultTypeFilter = types;
    m_loadMore->reset();
    applySearchFilters();
}

ResultNarrowingFilters ContentView::activeResultNarrowingFilters() const
{
    // The set is sorted into a list so the same set always gives the same filters, whatever QSet's
    // iteration order: {"pdf","doc"} becomes ["doc","pdf"].
    QStringList types(m_resultTypeFilter.cbegin(), m_resultTypeFilter.cend());
    types.sort();
    return {m_resultNameFilter, m_resultDateFilter, types};
}

void ContentView::applySearchFilters()
{
    // The current local time and the system zone are passed, so the date narrowing is worked out
    // at the moment of each call.
    const QDateTime now = QDateTime::currentDateTime();
    m_search.updateResultFilters(
        activeResultNarrowingFilters().searchFilters(m_sidebarFilter, now, QTimeZone::systemTimeZone()));
}

void ContentView::refreshDisplayedResults()
{
    // The rows come from the search model's results combined with the sidebar filter, the table
    // sort, the duplicate matches and the grouping flag. The table, the status count and the
    // export state are all taken from this one derivation.
    m_displayed = DisplayedResults::derive(m_search.results(), m_sidebarFilter, m_tableSortOrder,
                                           m_search.duplicateMatches(), m_search.groupIdenticalCopies());
    m_results->setDisplayedResults(m_displayed.rows, m_displayed.ungroupedResultCount);
    m_statusStrip->setVisibleResultCount(m_displayed.rows.size());
    m_commandBar->setCanExportResults(!m_displayed.rows.isEmpty());
    // The selection is carried over through groups of identical copies after the rows change.
    // Setting it also refreshes the table's highlight and the preview tasks.
    setSelection(m_displayed.selectionFollowingGroup(m_selection, m_search.duplicateMatches()));
}

void ContentView::reconcileSelectionAfterResultsChange()
{
    // Whether the last commit was a background one is passed to reconcile. With no recorded
    // reason, the commit counts as not background.
    const std::optional<QString> &reason = m_search.lastResultsCommitReason();
    const bool isBackground = reason && SearchViewModel::isBackgroundReason(*reason);
    ResultSelectionState selection = m_selection;
    selection.reconcile(m_displayed.selectionRows(), isBackground);
    setSelection(selection);
}

void ContentView::writeSelection(std::optional<qint64> id)
{
    if (!id) {
        setSelection(ResultSelectionState());
        return;
    }
    // An id not among the displayed rows keeps the old selection but still runs selectionShown, so
    // the table's highlight returns to the row that is actually selected.
    if (const std::optional<SearchResult> row = m_displayed.row(id))
        selectResult(*row);
    else
        selectionShown();
}

void ContentView::selectResult(const SearchResult &result)
{
    // A fresh selection of this id and path, with the third field left empty.
    setSelection(ResultSelectionState {result.id, result.path, std::nullopt});
}

void ContentView::setSelection(const ResultSelectionState &selection)
{
    m_selection = selection;
    selectionShown();
}

void ContentView::selectionShown()
{
    // The preview's result is replaced only when it differs, so showing the same selection again
    // does not reset the pane. startPreviewTasks runs every time but starts tasks only when their
    // keys change.
    const std::optional<SearchResult> selected = selectedResult();
    m_results->setSelectedResultID(selected ? std::optional<qint64>(selected->id) : std::nullopt);
    m_commandBar->setHasSelection(selected.has_value());
    if (m_preview->result() != selected)
        m_preview->setResult(selected);
    startPreviewTasks();
}

void ContentView::showWorkspace()
{
    // The table treats cached mail as indexed content. With no roots, 0 cached mails and no
    // results the welcome screen shows; any one of them switches to the panels.
    const bool hasRoots = !m_model.coordinator().roots().isEmpty();
    m_results->setHasIndexedRoots(hasRoots || m_cachedMailCount > 0);
    m_workspace->setCurrentWidget(showsWelcome(hasRoots, m_cachedMailCount, !m_search.results().isEmpty())
                                      ? static_cast<QWidget *>(m_welcome)
                                      : m_panes);
}

void ContentView::showCachedMailCount()
{
    m_cachedMailCount = m_model.cachedMailCount();
    m_statusStrip->setMailMessageCount(m_cachedMailCount);
    showWorkspace();
}

void ContentView::showSettings()
{
    // Missing settings default to the sidebar shown and the console hidden.
    const bool sidebarVisible = m_preferences.boolValue(sidebarVisibleKey).value_or(true);
    m_sidebar->setVisible(sidebarVisible);
    m_commandBar->setSidebarVisible(sidebarVisible);
    m_console->setVisible(m_preferences.boolValue(debugConsoleVisibleKey).value_or(false));
    m_commandBar->setAppearance(appearance(m_preferences.stringValue(AppThemeSettings::appearanceKey)));
    m_commandBar->setPanelTitle(m_sidebarFilter.panelTitle());
}

void ContentView::repaintAllWindows()
{
    // The theme's colours are read when they are drawn, so drawing again is all it takes.
    m_commandBar->themeChanged();
    // Every top-level window and all of its descendants are updated, not only this one.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        window->update();
        for (QWidget *child : window->findChildren<QWidget *>())
            child->update();
    }
}

// ---- The preview's tasks ------------------------------------------------------------------

void ContentView::previewSearchQueryMaybeChanged()
{
    const QString query = m_search.previewSearchQuery();
    // The query is compared with the last one pushed, so the preview and its find field are
    // touched only when it really changed.
    if (query == m_previewSearchQuery)
        return;
    m_previewSearchQuery = query;
    m_preview->setSearchQuery(query);
    m_previewPane->syncFindQuery(query, false);
}

void ContentView::startPreviewTasks()
{
    const std::optional<SearchResult> selected = selectedResult();

    // The preview loads again only when another document is selected: a new search that
    // keeps the same file selected keeps its preview.
    const std::optional<QString> previewKey = selected ? std::optional<QString>(selected->stableIdentity())
                                                       : std::nullopt;
    if (previewKey != m_previewKey) {
        m_previewKey = previewKey;
        // The old load is cancelled and a fresh source is made, so the new task does not get the
        // cancelled token.
        m_previewLoad.cancel();
        m_previewLoad = CancellationSource();
        // On a new document the find query is synced with true, unlike the false used when only
        // the query changes.
        m_previewPane->syncFindQuery(m_search.previewSearchQuery(), true);
        if (selected)
            runDetached(loadPreview(QPointer<ContentView>(this), *selected, m_previewLoad.token()),
                        "Loading the preview");
        else
            runDetached(clearPreview(QPointer<ContentView>(this), m_previewLoad.token()), "Clearing the preview");
    }

    // The indexed page is read again when the selection, its snippet or the index changes.
    const QString pageKey = QStringLiteral("%1:%2:%3")
                                .arg(QString::number(selected ? selected->id : 0),
                                     selected ? selected->snippet : QString(),
                                     QString::number(m_model.coordinator().health().contentVersion));
    // Example: id 42 with snippet "budget" at content version 7 gives "42:budget:7", and no
    // selection gives "0::7". Unlike the preview key, this key is never empty, so the first call
    // always schedules a refresh, even with nothing selected.
    if (pageKey != m_indexedPageKey) {
        m_indexedPageKey = pageKey;
        m_indexedPageRefresh.cancel();
        m_indexedPageRefresh = CancellationSource();
        runDetached(refreshIndexedPageLater(QPointer<ContentView>(this), selected, m_sleep,
                                            m_indexedPageRefresh.token()),
                    "Refreshing the indexed page");
    }
}

QCoro::Task<void> ContentView::loadPreview(QPointer<ContentView> view, SearchResult result, CancellationToken token)
{
    // The five providers give the pane a row's text, mail message, index time, extraction notes
    // and indexed page. They capture the search model, not the window.
    const PreviewTaskMark mark(view);
    // The search model belongs to the composition root, which outlives every window.
    SearchViewModel *search = &view->m_search;
    co_await view->m_previewPane->loadPreview(
        result, view->m_fileMetadataStore,
        [search](SearchResult row) { return search->previewText(std::move(row)); },
        [search](SearchResult row) { return search->mailMessage(std::move(row)); },
        [search](SearchResult row) { return search->lastIndexedAt(row.path); },
        [search](SearchResult row) { return search->extractionNotes(row.path); },
        [search](SearchResult row) { return search->indexedPagePreview(std::move(row)); }, token);
}

QCoro::Task<void> ContentView::clearPreview(QPointer<ContentView> view, CancellationToken token)
{
    const PreviewTaskMark mark(view);
    // Loading with no result and empty providers is how the pane is cleared, under the same
    // cancellation and task count as a load.
    co_await view->m_previewPane->loadPreview(std::nullopt, view->m_fileMetadataStore, {}, {}, {}, {}, {}, token);
}

QCoro::Task<void> ContentView::refreshIndexedPageLater(QPointer<ContentView> view, std::optional<SearchResult> result,
                                                       ToastModel::Sleep sleep, CancellationToken token)
{
    const PreviewTaskMark mark(view);
    try {
        // The sleep from the seams is used when one was given, otherwise sleepFor. A cancellation
        // during the 500 ms wait ends the task quietly.
        co_await (sleep ? sleep : ToastModel::Sleep(&sleepFor))(indexedPageRefreshDelay, token);
    } catch (const CancellationError &) {
        co_return;
    }
    // Checked again after the wait: a cancelled token means a newer key has taken over, and a gone
    // window leaves nothing to refresh.
    if (token.isCancelled() || !view)
        co_return;
    SearchViewModel *search = &view->m_search;
    co_await view->m_previewPane->refreshIndexedPage(
        result, [search](SearchResult row) { return search->indexedPagePreview(std::move(row)); }, token);
}

void ContentView::startContentRefresh()
{
    // No result is passed; the coroutine reads the selection itself after yielding.
    runDetached(refreshAfterContentChange(QPointer<ContentView>(this), std::nullopt), "Refreshing the preview");
}

QCoro::Task<void> ContentView::refreshAfterContentChange(QPointer<ContentView> view,
                                                         std::optional<SearchResult> result)
{
    const PreviewTaskMark mark(view);
    // Runs once the handler that started it has reconciled the selection.
    co_await yieldToEventLoop();
    if (!view)
        co_return;
    // The result is read only after the yield, so it is the reconciled selection and not the one
    // at the start.
    result = view->selectedResult();
    SearchViewModel *search = &view->m_search;
    co_await view->m_previewPane->refreshAfterContentChange(
        result, view->m_fileMetadataStore, [search](SearchResult row) { return search->previewText(std::move(row)); },
        [search](SearchResult row) { return search->lastIndexedAt(row.path); });
}
