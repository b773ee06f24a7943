#include "App/Shell/ContentView.h"

#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewFileInfo.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Search/AutomaticLoadMore.h"
#include "App/Search/SearchViewModel.h"
#include "App/Shell/CommandBarView.h"
#include "App/Shell/ResultsCSV.h"
#include "App/Shell/ToastView.h"
#include "App/Shell/VeltoraAppModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/ActionConfirmation.h"
#include "App/Views/Console/DebugConsoleView.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FailedFiles/FailedFilesView.h"
#include "App/Views/FailedFiles/FailedFilesViewModel.h"
#include "App/Views/FailedFiles/IndexCoordinatorRetrier.h"
#include "App/Views/FileActions.h"
#include "App/Views/FolderChooser.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Sheet.h"
#include "App/Views/Sidebar/SidebarView.h"
#include "App/Views/Status/StatusStripView.h"
#include "App/Views/Welcome/WelcomeView.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Model/SearchResultWebLink.h"
#include "Support/CancellationError.h"
#include "Support/DebugConsole.h"
#include "Support/EventLoopYield.h"
#include "Support/SleepFor.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

const QString sidebarVisibleKey = QStringLiteral("veltora.sidebarVisible");
const QString debugConsoleVisibleKey = QStringLiteral("veltora.debugConsoleVisible");
const QString previewZoomKey = QStringLiteral("veltora.previewZoom");
const QString columnCustomizationKey = QStringLiteral("veltora.tableColumnCustomization");

// The 3-pixel band under the command bar in the colour theme's accent.
class AccentStrip final : public QWidget {
public:
    AccentStrip(AppPreferences &preferences, QWidget *parent)
        : QWidget(parent)
        , m_preferences(preferences)
    {
        setObjectName(QStringLiteral("accentStrip"));
        setFixedHeight(3);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), VeltoraColors::accentStrip(m_preferences).resolved(palette()));
    }

private:
    AppPreferences &m_preferences;
};

// The workspace's own background, reaching to the window's edges.
class CanvasStack final : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), VeltoraColors::canvasBackground.resolved(palette()));
    }
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("commandBarDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

}

ContentView::ContentView(VeltoraAppModel &model, AppPreferences &preferences, QWidget *parent, Seams seams)
    : QWidget(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_search(model.search())
    , m_fileActions(seams.fileActions ? seams.fileActions : &FileActions::desktop())
    , m_sleep(seams.sleep)
    , m_fileMetadataStore(new FileMetadataStore(this))
    , m_previewPane(new PreviewPaneModel(&model.debugConsole(), this))
    , m_loadMore(new AutomaticLoadMore(&model.search(), this))
    , m_toast(seams.sleep)
{
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(minimumWindowWidth, minimumWindowHeight);
    m_cachedMailCount = m_model.cachedMailCount();
    m_previewSearchQuery = m_search.previewSearchQuery();
    build();
    connectModels();
    connectPanels();

    applySearchFilters();
    refreshDisplayedResults();
    reconcileSelectionAfterResultsChange();
    showWorkspace();
    showSettings();
}

ContentView::~ContentView()
{
    m_previewLoad.cancel();
    m_indexedPageRefresh.cancel();
    // The panels go while the state they report to still stands: one that tells of a last
    // change as it is torn down must not reach members already destroyed.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

bool ContentView::showsWelcome(bool hasIndexedRoots, qint64 cachedMailCount, bool hasResults)
{
    return !hasIndexedRoots && cachedMailCount == 0 && !hasResults;
}

AppAppearance ContentView::appearance(const std::optional<QString> &stored)
{
    if (!stored)
        return AppAppearance::dark;
    return fromString<AppAppearance>(*stored).value_or(AppAppearance::dark);
}

// ---- Layout ----------------------------------------------------------------------------------

void ContentView::build()
{
    IndexCoordinator &coordinator = m_model.coordinator();
    DebugConsole &console = m_model.debugConsole();

    m_commandBar = new CommandBarView(m_preferences, this);

    m_workspace = new CanvasStack(this);
    m_workspace->setObjectName(QStringLiteral("workspace"));
    m_welcome = new WelcomeView(m_preferences, AppPaths::isSandboxed(), m_workspace);
    m_welcome->setObjectName(QStringLiteral("welcome"));

    m_panes = new QSplitter(Qt::Horizontal, m_workspace);
    m_panes->setObjectName(QStringLiteral("panes"));
    m_panes->setChildrenCollapsible(false);
    m_sidebar = new SidebarView(&coordinator, &console, AppPaths::isSandboxed(), m_panes, m_sleep);
    m_sidebar->setMinimumWidth(156);
    m_sidebar->setMaximumWidth(208);
    m_results = new ResultsTableView(&m_search, &console, m_panes, m_fileActions);
    m_results->setMinimumWidth(420);
    m_preview = new PreviewPaneView(m_previewPane, &console, m_panes);
    m_preview->setMinimumWidth(320);
    m_panes->addWidget(m_sidebar);
    m_panes->addWidget(m_results);
    m_panes->addWidget(m_preview);
    m_panes->setStretchFactor(0, 0);
    m_panes->setStretchFactor(1, 3);
    m_panes->setStretchFactor(2, 2);
    // The widest the sidebar may be: its type rows keep their names whole.
    m_panes->setSizes({208, 720, 520});
    m_workspace->addWidget(m_welcome);
    m_workspace->addWidget(m_panes);

    m_statusStrip = new StatusStripView(nullptr, m_sleep);
    m_statusStrip->observe(&coordinator);

    auto *section = new QWidget(this);
    section->setObjectName(QStringLiteral("workspaceSection"));
    section->setMinimumHeight(520);
    auto *sectionStack = new QVBoxLayout(section);
    sectionStack->setContentsMargins(0, 0, 0, 0);
    sectionStack->setSpacing(0);
    sectionStack->addWidget(m_workspace, 1);
    sectionStack->addWidget(m_statusStrip);

    m_consoleSplit = new QSplitter(Qt::Vertical, this);
    m_consoleSplit->setObjectName(QStringLiteral("consoleSplit"));
    m_consoleSplit->setChildrenCollapsible(false);
    m_console = new DebugConsoleView(&console, m_consoleSplit);
    m_console->setMinimumHeight(88);
    m_console->setMaximumHeight(300);
    m_consoleSplit->addWidget(section);
    m_consoleSplit->addWidget(m_console);
    m_consoleSplit->setStretchFactor(0, 1);
    m_consoleSplit->setStretchFactor(1, 0);
    m_consoleSplit->setSizes({760, 140});

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_commandBar);
    stack->addWidget(new AccentStrip(m_preferences, this));
    stack->addWidget(divider(this));
    stack->addWidget(m_consoleSplit, 1);

    m_toastView = new ToastView(&m_toast, this);

    if (const std::optional<QByteArray> columns = m_preferences.dataValue(columnCustomizationKey))
        m_results->setColumnState(*columns);
    const nlohmann::json zoom = m_preferences.value(previewZoomKey);
    m_preview->setZoomLevel(zoom.is_number() ? zoom.get<double>() : 1.0);
}

void ContentView::connectModels()
{
    IndexCoordinator &coordinator = m_model.coordinator();

    connect(&m_model, &VeltoraAppModel::cachedMailCountChanged, this, &ContentView::showCachedMailCount);
    connect(&coordinator, &IndexCoordinator::rootsChanged, this, &ContentView::showWorkspace);
    connect(&coordinator, &IndexCoordinator::healthChanged, this, [this] {
        m_results->setIndexing(m_model.coordinator().health().isIndexing);
        startPreviewTasks();
    });
    connect(&m_preferences, &AppPreferences::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(AppThemeSettings::themeKey))
            repaintAllWindows();
        if (key == sidebarVisibleKey || key == debugConsoleVisibleKey
            || key == QLatin1String(AppThemeSettings::appearanceKey))
            showSettings();
    });

    connect(&m_search, &SearchViewModel::resultsChanged, this, [this] {
        refreshDisplayedResults();
        startContentRefresh();
        reconcileSelectionAfterResultsChange();
        showWorkspace();
    });
    for (auto signal : {&SearchViewModel::duplicateMatchesChanged, &SearchViewModel::groupIdenticalCopiesChanged}) {
        connect(&m_search, signal, this, [this] {
            refreshDisplayedResults();
            reconcileSelectionAfterResultsChange();
        });
    }
    for (auto signal : {&SearchViewModel::queryChanged, &SearchViewModel::modeChanged,
                        &SearchViewModel::committedQueryChanged, &SearchViewModel::activeHighlightTermsChanged})
        connect(&m_search, signal, this, &ContentView::previewSearchQueryMaybeChanged);
    connect(&m_search, &SearchViewModel::activeHighlightTermsChanged, this,
            [this] { m_preview->setHighlightTerms(m_search.activeHighlightTerms()); });
    for (auto signal : {&SearchViewModel::fileTypeFacetCountsChanged, &SearchViewModel::mailFacetCountChanged})
        connect(&m_search, signal, this,
                [this] { m_sidebar->setFacetCounts(m_search.fileTypeFacetCounts(), m_search.mailFacetCount()); });
    connect(&m_search, &SearchViewModel::progressStateChanged, this, [this] {
        const SearchProgressState &progress = m_search.progressState();
        m_statusStrip->setSearchProgress(progress.title.isEmpty() ? std::nullopt
                                                                  : std::optional<SearchProgressState>(progress));
    });

    m_sidebar->setFacetCounts(m_search.fileTypeFacetCounts(), m_search.mailFacetCount());
    m_preview->setHighlightTerms(m_search.activeHighlightTerms());
    m_preview->setSearchQuery(m_previewSearchQuery);
    m_results->setIndexing(coordinator.health().isIndexing);
    m_statusStrip->setMailMessageCount(m_cachedMailCount);
    m_results->setMetadataSource(
        [store = QPointer<FileMetadataStore>(m_fileMetadataStore)](const QString &path) -> std::optional<ResultMetadata> {
            if (!store)
                return std::nullopt;
            const auto found = store->summaries().constFind(path);
            if (found == store->summaries().cend())
                return std::nullopt;
            return ResultMetadata {found->author, found->createdAt};
        },
        [store = QPointer<FileMetadataStore>(m_fileMetadataStore)](const SearchResult &row) {
            if (store)
                store->ensureSummary(row);
        });
    connect(m_fileMetadataStore, &FileMetadataStore::summariesChanged, m_results, &ResultsTableView::metadataChanged);
}

void ContentView::connectPanels()
{
    connect(m_commandBar, &CommandBarView::toggleSidebarRequested, this, &ContentView::toggleSidebar);
    connect(m_commandBar, &CommandBarView::openSelectionRequested, this, [this] {
        if (const std::optional<SearchResult> selected = selectedResult())
            openResult(*selected);
    });
    connect(m_commandBar, &CommandBarView::revealSelectionRequested, this, &ContentView::revealSelection);
    connect(m_commandBar, &CommandBarView::helpRequested, this, [this] {
        emit helpRequested();
        m_model.debugConsole().log(QStringLiteral("Help guide opened"), DebugLogLevel::info);
    });
    connect(m_commandBar, &CommandBarView::settingsRequested, this, &ContentView::settingsRequested);
    connect(m_commandBar, &CommandBarView::toggleAppearanceRequested, this, &ContentView::toggleAppearance);
    connect(m_commandBar, &CommandBarView::exportCSVRequested, this,
            [this] { runDetached(exportResultsAsCSV(), "Exporting the results"); });

    const auto addFolder = [this] { runDetached(this->addFolder(), "Adding a folder"); };
    const auto indexEntireComputer = [this] { runDetached(this->indexEntireComputer(), "Indexing the whole computer"); };
    connect(m_welcome, &WelcomeView::addFolderRequested, this, addFolder);
    connect(m_sidebar, &SidebarView::addFolderRequested, this, addFolder);
    connect(m_welcome, &WelcomeView::indexEntireComputerRequested, this, indexEntireComputer);
    connect(m_sidebar, &SidebarView::indexEntireComputerRequested, this, indexEntireComputer);

    connect(m_sidebar, &SidebarView::sidebarFilterChanged, this, &ContentView::setSidebarFilter);

    connect(m_results, &ResultsTableView::selectedResultIDChanged, this, &ContentView::writeSelection);
    connect(m_results, &ResultsTableView::tableSortOrderChanged, this, &ContentView::setTableSortOrder);
    connect(m_results, &ResultsTableView::columnStateChanged, this,
            [this](const QByteArray &state) { m_preferences.setData(columnCustomizationKey, state); });
    connect(m_results, &ResultsTableView::resultNameFilterChanged, this, &ContentView::setResultNameFilter);
    connect(m_results, &ResultsTableView::resultDateFilterChanged, this, &ContentView::setResultDateFilter);
    connect(m_results, &ResultsTableView::resultTypeFilterChanged, this, &ContentView::setResultTypeFilter);
    connect(m_results, &ResultsTableView::reachedEnd, this, &ContentView::triggerAutomaticLoadMoreIfNeeded);
    connect(m_results, &ResultsTableView::openResultRequested, this, &ContentView::openResult);
    connect(m_results, &ResultsTableView::openRowRequested, this, &ContentView::openResultAtDisplayedRow);
    connect(m_results, &ResultsTableView::quickLookRequested, this, &ContentView::toggleQuickPreview);
    connect(m_results, &ResultsTableView::copyFileInfoRequested, this, &ContentView::copyFileInfoToPasteboard);

    connect(m_preview, &PreviewPaneView::zoomLevelChanged, this,
            [this](double level) { m_preferences.setValue(previewZoomKey, level); });

    m_statusStrip->setOnShowFailedFiles([this] { showFailedFiles(); });
    m_statusStrip->setOnShowConsole([this] { m_preferences.setBool(debugConsoleVisibleKey, true); });
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    focusSearch();
}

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
    m_results->setTableSortOrder(order);
    if (order == m_tableSortOrder)
        return;
    m_tableSortOrder = order;
    // The table sorts by one column, so its order is the search model's order as it stands.
    m_search.setTableSort(order);
    refreshDisplayedResults();
}

void ContentView::setResultNameFilter(const QString &text)
{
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
    QStringList types(m_resultTypeFilter.cbegin(), m_resultTypeFilter.cend());
    types.sort();
    return {m_resultNameFilter, m_resultDateFilter, types};
}

void ContentView::applySearchFilters()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_search.updateResultFilters(
        activeResultNarrowingFilters().searchFilters(m_sidebarFilter, now, QTimeZone::systemTimeZone()));
}

void ContentView::refreshDisplayedResults()
{
    m_displayed = DisplayedResults::derive(m_search.results(), m_sidebarFilter, m_tableSortOrder,
                                           m_search.duplicateMatches(), m_search.groupIdenticalCopies());
    m_results->setDisplayedResults(m_displayed.rows, m_displayed.ungroupedResultCount);
    m_statusStrip->setVisibleResultCount(m_displayed.rows.size());
    m_commandBar->setCanExportResults(!m_displayed.rows.isEmpty());
    setSelection(m_displayed.selectionFollowingGroup(m_selection, m_search.duplicateMatches()));
}

void ContentView::reconcileSelectionAfterResultsChange()
{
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
    if (const std::optional<SearchResult> row = m_displayed.row(id))
        selectResult(*row);
    else
        selectionShown();
}

void ContentView::selectResult(const SearchResult &result)
{
    setSelection(ResultSelectionState {result.id, result.path, std::nullopt});
}

void ContentView::setSelection(const ResultSelectionState &selection)
{
    m_selection = selection;
    selectionShown();
}

void ContentView::selectionShown()
{
    const std::optional<SearchResult> selected = selectedResult();
    m_results->setSelectedResultID(selected ? std::optional<qint64>(selected->id) : std::nullopt);
    m_commandBar->setHasSelection(selected.has_value());
    if (m_preview->result() != selected)
        m_preview->setResult(selected);
    startPreviewTasks();
}

void ContentView::showWorkspace()
{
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
    for (QWidget *window : QApplication::topLevelWidgets()) {
        window->update();
        for (QWidget *child : window->findChildren<QWidget *>())
            child->update();
    }
}

// ---- The preview's tasks ------------------------------------------------------------------

// Counts a task among the running ones for as long as it lives and its window does.
class ContentView::PreviewTaskMark {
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

void ContentView::previewSearchQueryMaybeChanged()
{
    const QString query = m_search.previewSearchQuery();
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
        m_previewLoad.cancel();
        m_previewLoad = CancellationSource();
        m_previewPane->syncFindQuery(m_search.previewSearchQuery(), true);
        if (selected)
            runDetached(loadPreview(QPointer<ContentView>(this), *selected, m_previewLoad.token()),
                        "Loading the preview");
        else
            runDetached(clearPreview(QPointer<ContentView>(this), m_previewLoad.token()), "Clearing the preview");
    }

    // The indexed page is read again when the selection, its snippet or the index changes.
    const QString pageKey = QStringLiteral("%1:%2:%3")
                                .arg(selected ? selected->id : 0)
                                .arg(selected ? selected->snippet : QString())
                                .arg(m_model.coordinator().health().contentVersion);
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
    co_await view->m_previewPane->loadPreview(std::nullopt, view->m_fileMetadataStore, {}, {}, {}, {}, {}, token);
}

QCoro::Task<void> ContentView::refreshIndexedPageLater(QPointer<ContentView> view, std::optional<SearchResult> result,
                                                       ToastModel::Sleep sleep, CancellationToken token)
{
    const PreviewTaskMark mark(view);
    try {
        co_await (sleep ? sleep : ToastModel::Sleep(&sleepFor))(indexedPageRefreshDelay, token);
    } catch (const CancellationError &) {
        co_return;
    }
    if (token.isCancelled() || !view)
        co_return;
    SearchViewModel *search = &view->m_search;
    co_await view->m_previewPane->refreshIndexedPage(
        result, [search](SearchResult row) { return search->indexedPagePreview(std::move(row)); }, token);
}

void ContentView::startContentRefresh()
{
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
    result = view->selectedResult();
    SearchViewModel *search = &view->m_search;
    co_await view->m_previewPane->refreshAfterContentChange(
        result, view->m_fileMetadataStore, [search](SearchResult row) { return search->previewText(std::move(row)); },
        [search](SearchResult row) { return search->lastIndexedAt(row.path); });
}

// ---- Actions -----------------------------------------------------------------------------------

void ContentView::showToast(const QString &message)
{
    m_toast.show(message);
}

void ContentView::openResult(const SearchResult &result)
{
    selectResult(result);
    DebugConsole &console = m_model.debugConsole();
    if (result.sourceType == SearchSourceType::email) {
        const std::optional<QUrl> link = emailWebLinkURL(result);
        if (!link) {
            showToast(QStringLiteral("No web link for this email"));
            return;
        }
        if (!m_fileActions->openLink(*link)) {
            console.log(QStringLiteral("Could not open the message link of ") + result.fileName, DebugLogLevel::warning);
            return;
        }
        showToast(QStringLiteral("Opened message link"));
        return;
    }
    // The desktop opens a missing file's path without a word, so the toast would say
    // "Opened" for nothing: look first, and believe the desktop's answer after.
    if (!QFileInfo::exists(result.path)) {
        console.log(QStringLiteral("Could not open ") + result.fileName + QStringLiteral(": the file is no longer at ")
                        + result.path,
                    DebugLogLevel::warning);
        return;
    }
    if (!m_fileActions->open(result.path)) {
        console.log(QStringLiteral("Could not open ") + result.fileName + QStringLiteral(": no application took it"),
                    DebugLogLevel::warning);
        return;
    }
    showToast(QStringLiteral("Opened ") + result.fileName);
}

void ContentView::openResultAtDisplayedRow(int row)
{
    if (row < 0 || row >= m_displayed.rows.size())
        return;
    openResult(m_displayed.rows.at(row));
}

void ContentView::revealSelection()
{
    const std::optional<SearchResult> selected = selectedResult();
    if (!selected || selected->sourceType != SearchSourceType::file)
        return;
    if (!QFileInfo::exists(selected->path)) {
        m_model.debugConsole().log(QStringLiteral("Could not reveal ") + selected->fileName
                                       + QStringLiteral(": the file is no longer at ") + selected->path,
                                   DebugLogLevel::warning);
        return;
    }
    m_fileActions->reveal(selected->path,
                          [view = QPointer<ContentView>(this), name = selected->fileName](bool revealed) {
                              if (!view)
                                  return;
                              if (!revealed) {
                                  view->m_model.debugConsole().log(QStringLiteral("Could not reveal ") + name
                                                                       + QStringLiteral(" in the file manager"),
                                                                   DebugLogLevel::warning);
                                  return;
                              }
                              view->showToast(QStringLiteral("Revealed in File Manager"));
                          });
}

void ContentView::toggleSidebar()
{
    const bool visible = !m_preferences.boolValue(sidebarVisibleKey).value_or(true);
    m_preferences.setBool(sidebarVisibleKey, visible);
    m_model.debugConsole().log(visible ? QStringLiteral("Sidebar opened") : QStringLiteral("Sidebar hidden"),
                               DebugLogLevel::info);
}

void ContentView::toggleAppearance()
{
    const bool toDark = m_preferences.stringValue(AppThemeSettings::appearanceKey) == QStringLiteral("light");
    m_preferences.setString(AppThemeSettings::appearanceKey, toDark ? QStringLiteral("dark") : QStringLiteral("light"));
    m_model.debugConsole().log(QStringLiteral("Appearance changed to ")
                                   + (toDark ? QStringLiteral("Dark") : QStringLiteral("Light")),
                               DebugLogLevel::info);
}

void ContentView::triggerAutomaticLoadMoreIfNeeded()
{
    m_loadMore->triggerIfNeeded();
}

void ContentView::showFailedFiles()
{
    if (!m_failedFilesViewModel)
        m_failedFilesViewModel = FailedFilesViewModel::create(
            m_model.store(), std::make_shared<IndexCoordinatorRetrier>(&m_model.coordinator()));
    auto *sheet = new FailedFilesView(m_failedFilesViewModel, this, m_fileActions);
    sheet->setObjectName(QStringLiteral("failedFilesSheet"));
    sheet->setMinimumSize(580, 400);
    runDetached(presentFailedFiles(QPointer<ContentView>(this), sheet), "Showing the failed files");
}

QCoro::Task<void> ContentView::presentFailedFiles(QPointer<ContentView> view, QPointer<QWidget> sheet)
{
    auto *dialog = qobject_cast<QDialog *>(sheet.data());
    Sheet::present(dialog);
    co_await Sheet::finished(dialog);
    // Every opening starts from fresh lists.
    if (view)
        view->m_failedFilesViewModel.reset();
}

void ContentView::copyFileInfoToPasteboard(const SearchResult &result)
{
    runDetached(copyFileInfo(QPointer<ContentView>(this), result), "Copying file info");
}

QCoro::Task<void> ContentView::copyFileInfo(QPointer<ContentView> view, SearchResult result)
{
    const PreviewTaskMark mark(view);
    // Read again even when a summary is cached: the file may have changed since.
    view->m_fileMetadataStore->invalidateSummary(result.path);
    const FileMetadataSummary metadata = co_await view->m_fileMetadataStore->refreshSummary(result);
    const std::optional<qint64> slides = co_await PreviewFileInfo::presentationSlideCount(result);
    FileActions::copyText(PreviewFileInfo::copyableInfo(result, metadata, slides));
    if (view)
        view->showToast(QStringLiteral("Copied file info"));
}

void ContentView::exportResults(const QString &path)
{
    DebugConsole &console = m_model.debugConsole();
    const qsizetype count = m_displayed.rows.size();
    if (const std::optional<QString> error = ResultsCSV::write(path, ResultsCSV::text(m_displayed.rows))) {
        console.log(QStringLiteral("CSV export failed: ") + *error, DebugLogLevel::error);
        return;
    }
    console.log(QStringLiteral("Exported %1 results to %2").arg(count).arg(QFileInfo(path).fileName()),
                DebugLogLevel::success);
    showToast(QStringLiteral("Exported %1 results").arg(count));
}

QCoro::Task<void> ContentView::exportResultsAsCSV()
{
    const QPointer<ContentView> self(this);
    auto *dialog = new QFileDialog(this, QStringLiteral("Export Search Results"));
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(ResultsCSV::defaultFileName);
    const auto chosen = std::make_shared<QString>();
    connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) { *chosen = path; });
    Sheet::present(dialog);
    const std::optional<int> result = co_await Sheet::finished(dialog);
    if (!self || result != QDialog::Accepted || chosen->isEmpty())
        co_return;
    self->exportResults(*chosen);
}

QCoro::Task<void> ContentView::addFolder()
{
    const QPointer<ContentView> self(this);
    const QPointer<DebugConsole> console(&m_model.debugConsole());
    const QPointer<IndexCoordinator> coordinator(&m_model.coordinator());
    console->log(QStringLiteral("Opening folder picker"), DebugLogLevel::info);
    const std::optional<QString> folder = co_await FolderChooser::chooseDirectory(this, QStringLiteral("Index Folder"));
    if (!self || !console || !coordinator)
        co_return;
    if (!folder) {
        console->log(QStringLiteral("Folder picker cancelled"), DebugLogLevel::warning);
        co_return;
    }
    console->log(QStringLiteral("Selected folder: ") + *folder, DebugLogLevel::success);
    // The coordinator reports what becomes of the location itself.
    runDetached(coordinator->addRoot(*folder, IndexingMode::folder), "Adding a folder");
}

QCoro::Task<void> ContentView::indexEntireComputer()
{
    if (AppPaths::isSandboxed()) {
        co_await addFolder();
        co_return;
    }
    const QPointer<ContentView> self(this);
    const QPointer<IndexCoordinator> coordinator(&m_model.coordinator());
    const bool confirmed = co_await ActionConfirmation::confirm(
        this, QStringLiteral("Index this computer?"),
        QStringLiteral("Marovi will index supported documents on this computer outside system folders. This can take "
                       "time. You can select individual folders instead."),
        QStringLiteral("Continue"));
    if (!self || !coordinator || !confirmed)
        co_return;
    runDetached(coordinator->addRoot(QStringLiteral("/"), IndexingMode::entireMac), "Indexing the whole computer");
}

// ---- Window commands -------------------------------------------------------------------------

void ContentView::focusPreviewFind()
{
    if (m_previewPane->findQueryIsBlank())
        m_previewPane->syncFindQuery(m_search.previewSearchQuery(), false);
    m_preview->focusFindField();
}

void ContentView::focusSearch()
{
    if (QWidget *field = m_results->header()->searchField())
        field->setFocus(Qt::ShortcutFocusReason);
}

void ContentView::setSearchMode(SearchMode mode)
{
    m_search.setMode(mode);
}

void ContentView::toggleQuickPreview()
{
    if (m_quickLookPath) {
        m_quickLookPath.reset();
        emit quickPreviewCloseRequested();
        return;
    }
    const std::optional<SearchResult> selected = selectedResult();
    if (!selected || selected->sourceType != SearchSourceType::file)
        return;
    m_quickLookPath = selected->path;
    emit quickPreviewRequested(selected->path, m_search.activeHighlightTerms(), m_search.previewSearchQuery());
}

void ContentView::quickPreviewClosed()
{
    m_quickLookPath.reset();
}
