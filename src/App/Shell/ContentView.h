#pragma once

#include "App/AppTheme.h"
#include "App/Search/DisplayedResults.h"
#include "App/Search/ResultNarrowingFilters.h"
#include "App/Search/ResultSelectionState.h"
#include "App/Search/SidebarFilter.h"
#include "App/Shell/ToastModel.h"
#include "Model/ResultSortOrder.h"
#include "Model/SearchMode.h"
#include "Model/SearchResult.h"
#include "Support/CancellationSource.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppPreferences;
class AutomaticLoadMore;
class CommandBarView;
class DebugConsoleView;
class FailedFilesViewModel;
class FileActions;
class FileMetadataStore;
class PreviewPaneModel;
class PreviewPaneView;
class QSplitter;
class QStackedWidget;
class ResultsTableView;
class SearchViewModel;
class SidebarView;
class StatusStripView;
class ToastView;
class VeltoraAppModel;
class WelcomeView;

// What a main window's content does on the desktop and waits on: the desktop's actions and
// real clocks unless given.
struct ContentViewSeams {
    FileActions *fileActions = nullptr;
    ToastModel::Sleep sleep;
};

// The content of a main window: the command bar and the accent strip over the workspace —
// the welcome screen until something is indexed, else the sidebar, the result list and the
// preview side by side — with the status strip under it, the debug console split off below
// when it is on, and the toast floating over the bottom.
//
// It owns the window's view state: the sidebar's choice, the list's narrowing, sort and
// selection, and the rows the table shows, which it derives from the search model's rows.
// It creates the models one window needs (file metadata, preview, and the failed-files
// model while that sheet is open) and carries out the panels' and the bar's commands.
// Everything runs on the main thread.
class ContentView final : public QWidget {
    Q_OBJECT

public:
    // The settings the window reads and writes; a change made elsewhere shows at once.
    static const QString sidebarVisibleKey;
    static const QString debugConsoleVisibleKey;
    static const QString previewZoomKey;
    static const QString columnCustomizationKey;

    static constexpr int minimumWindowWidth = 1080;
    static constexpr int minimumWindowHeight = 720;
    // How long the selection rests before its indexed page is read again.
    static constexpr std::chrono::milliseconds indexedPageRefreshDelay {500};

    using Seams = ContentViewSeams;

    // `model` and `preferences` outlive the view.
    ContentView(VeltoraAppModel &model, AppPreferences &preferences, QWidget *parent = nullptr, Seams seams = {});
    ~ContentView() override;

    // Whether the welcome screen stands in place of the panels: nothing indexed, no cached
    // mail and no results.
    static bool showsWelcome(bool hasIndexedRoots, qint64 cachedMailCount, bool hasResults);
    // The appearance a stored value names; anything unknown is dark.
    static AppAppearance appearance(const std::optional<QString> &stored);

    // ---- Window state ----------------------------------------------------------------------

    const DisplayedResults &displayedResults() const { return m_displayed; }
    const ResultSelectionState &resultSelection() const { return m_selection; }
    std::optional<SearchResult> selectedResult() const;
    const SidebarFilter &sidebarFilter() const { return m_sidebarFilter; }
    void setSidebarFilter(const SidebarFilter &filter);
    const ResultSortOrder &tableSortOrder() const { return m_tableSortOrder; }
    void setTableSortOrder(const ResultSortOrder &order);
    void setResultNameFilter(const QString &text);
    void setResultDateFilter(ResultDateFilter filter);
    void setResultTypeFilter(const QSet<QString> &types);
    // The narrowing the list's three controls stand for.
    ResultNarrowingFilters activeResultNarrowingFilters() const;
    // What the table's selection writes: none clears the selection; an id of a displayed row
    // makes that row the person's choice; any other id changes nothing.
    void writeSelection(std::optional<qint64> id);
    void selectResult(const SearchResult &result);
    // The file the Quick Preview window shows, if it is open.
    const std::optional<QString> &quickLookPath() const { return m_quickLookPath; }
    qint64 lastAutomaticLoadTriggerCount() const;
    std::shared_ptr<FailedFilesViewModel> failedFilesViewModel() const { return m_failedFilesViewModel; }
    bool isShowingWelcome() const;

    // The preview's loads and refreshes and the copying of file information that the window
    // started and that have not ended yet.
    int runningPreviewTasks() const { return m_runningPreviewTasks; }

    ToastModel &toast() { return m_toast; }
    FileMetadataStore &fileMetadataStore() const { return *m_fileMetadataStore; }
    PreviewPaneModel &previewPane() const { return *m_previewPane; }

    CommandBarView *commandBar() const { return m_commandBar; }
    SidebarView *sidebar() const { return m_sidebar; }
    ResultsTableView *resultsView() const { return m_results; }
    PreviewPaneView *previewView() const { return m_preview; }
    StatusStripView *statusStrip() const { return m_statusStrip; }
    WelcomeView *welcomeView() const { return m_welcome; }
    DebugConsoleView *debugConsoleView() const { return m_console; }
    ToastView *toastView() const { return m_toastView; }
    QSplitter *panes() const { return m_panes; }
    QSplitter *consoleSplit() const { return m_consoleSplit; }

    // ---- Actions ---------------------------------------------------------------------------

    void openResult(const SearchResult &result);
    void openResultAtDisplayedRow(int row);
    void revealSelection();
    void toggleSidebar();
    void toggleAppearance();
    void triggerAutomaticLoadMoreIfNeeded();
    void showFailedFiles();
    void copyFileInfoToPasteboard(const SearchResult &result);
    // Writes the displayed rows to `path` as CSV, reporting the outcome in the console and,
    // when it worked, in a toast.
    void exportResults(const QString &path);
    // Ask first, then act; they return once the person answered and the work is started.
    QCoro::Task<void> exportResultsAsCSV();
    QCoro::Task<void> addFolder();
    QCoro::Task<void> indexEntireComputer();

public slots:
    // The window commands of the menus.
    void focusPreviewFind();
    void focusSearch();
    void setSearchMode(SearchMode mode);
    void toggleQuickPreview();
    // The Quick Preview window closed by itself.
    void quickPreviewClosed();

signals:
    void helpRequested();
    void settingsRequested();
    // Open the Quick Preview window on the file, or close it.
    void quickPreviewRequested(const QString &path, const QStringList &highlightTerms, const QString &searchQuery);
    void quickPreviewCloseRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Counts a task among the running ones for as long as it lives and its window does.
    class PreviewTaskMark {
    public:
        explicit PreviewTaskMark(QPointer<ContentView> view)
            : m_view(std::move(view))
        {
            if (m_view)
                ++m_view->m_runningPreviewTasks;
        }
        ~PreviewTaskMark()
        {
            if (m_view)
                --m_view->m_runningPreviewTasks;
        }
        PreviewTaskMark(const PreviewTaskMark &) = delete;
        PreviewTaskMark &operator=(const PreviewTaskMark &) = delete;

    private:
        QPointer<ContentView> m_view;
    };

    void build();
    void connectModels();
    void connectPanels();

    // Brings the views up to the state after any change.
    void refreshDisplayedResults();
    void reconcileSelectionAfterResultsChange();
    void applySearchFilters();
    void setSelection(const ResultSelectionState &selection);
    void selectionShown();
    void showWorkspace();
    void showSettings();
    void showCachedMailCount();
    void previewSearchQueryMaybeChanged();
    void startPreviewTasks();
    void startContentRefresh();
    void repaintAllWindows();
    void showToast(const QString &message);

    static QCoro::Task<void> loadPreview(QPointer<ContentView> view, SearchResult result, CancellationToken token);
    static QCoro::Task<void> clearPreview(QPointer<ContentView> view, CancellationToken token);
    static QCoro::Task<void> refreshIndexedPageLater(QPointer<ContentView> view, std::optional<SearchResult> result,
                                                     ToastModel::Sleep sleep, CancellationToken token);
    static QCoro::Task<void> refreshAfterContentChange(QPointer<ContentView> view, std::optional<SearchResult> result);
    static QCoro::Task<void> copyFileInfo(QPointer<ContentView> view, SearchResult result);
    static QCoro::Task<void> presentFailedFiles(QPointer<ContentView> view, QPointer<QWidget> sheet);

    VeltoraAppModel &m_model;
    AppPreferences &m_preferences;
    SearchViewModel &m_search;
    FileActions *m_fileActions;
    ToastModel::Sleep m_sleep;

    FileMetadataStore *m_fileMetadataStore;
    PreviewPaneModel *m_previewPane;
    std::shared_ptr<FailedFilesViewModel> m_failedFilesViewModel;
    AutomaticLoadMore *m_loadMore;
    ToastModel m_toast;

    SidebarFilter m_sidebarFilter;
    QString m_resultNameFilter;
    ResultDateFilter m_resultDateFilter = ResultDateFilter::anyTime;
    QSet<QString> m_resultTypeFilter;
    ResultSortOrder m_tableSortOrder;
    ResultSelectionState m_selection;
    DisplayedResults m_displayed;
    std::optional<QString> m_quickLookPath;
    qint64 m_cachedMailCount = 0;
    QString m_previewSearchQuery;
    bool m_shownOnce = false;
    int m_runningPreviewTasks = 0;

    // The keys of the two preview tasks and the right to cancel each.
    std::optional<QString> m_previewKey;
    CancellationSource m_previewLoad;
    std::optional<QString> m_indexedPageKey;
    CancellationSource m_indexedPageRefresh;

    CommandBarView *m_commandBar = nullptr;
    QStackedWidget *m_workspace = nullptr;
    WelcomeView *m_welcome = nullptr;
    QSplitter *m_panes = nullptr;
    SidebarView *m_sidebar = nullptr;
    ResultsTableView *m_results = nullptr;
    PreviewPaneView *m_preview = nullptr;
    StatusStripView *m_statusStrip = nullptr;
    QSplitter *m_consoleSplit = nullptr;
    DebugConsoleView *m_console = nullptr;
    ToastView *m_toastView = nullptr;
};
