/*
 * Assembles the main window's content. On top sit the command bar, accent strip and divider. Below
 * them, a vertical splitter holds the workspace section above the debug console. The workspace
 * section is a stack that switches between the welcome view and the sidebar/results/preview panes,
 * with the status strip underneath. The constructor snapshots model values, builds the widgets,
 * wires model signals into the panels and panel signals into its own handlers, then runs the first
 * filter, result, selection, workspace and settings passes. Sidebar and console visibility,
 * preview zoom and table column state live in preferences, and changes to them come back through
 * valueChanged.
 */
#include "App/Shell/ContentView.h"

#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Search/AutomaticLoadMore.h"
#include "App/Search/SearchViewModel.h"
#include "App/Shell/CommandBarView.h"
#include "App/Shell/ToastView.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Console/DebugConsoleView.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FileActions.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Sidebar/SidebarView.h"
#include "App/Views/Status/StatusStripView.h"
#include "App/Views/Welcome/WelcomeView.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Support/DebugConsole.h"

#include <nlohmann/json.hpp>

#include <QFrame>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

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
    // The accent is read at every paint, so a theme change shows at the next repaint without
    // rebuilding the strip.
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
        // Fills the whole stack, resolved against the current palette, behind whichever page is
        // current.
        QPainter(this).fillRect(rect(), VeltoraColors::canvasBackground.resolved(palette()));
    }
};

// A one-pixel plain horizontal line placed under the accent strip.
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

const QString ContentView::sidebarVisibleKey = QStringLiteral("veltora.sidebarVisible");
const QString ContentView::debugConsoleVisibleKey = QStringLiteral("veltora.debugConsoleVisible");
const QString ContentView::previewZoomKey = QStringLiteral("veltora.previewZoom");
const QString ContentView::columnCustomizationKey = QStringLiteral("veltora.tableColumnCustomization");

// seams lets a caller replace the file actions and the sleep function. A null fileActions falls
// back to the desktop actions.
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
    // Read before build and connectModels, which push the mail count into the status strip and the
    // query into the preview.
    m_cachedMailCount = m_model.cachedMailCount();
    m_previewSearchQuery = m_search.previewSearchQuery();
    build();
    connectModels();
    connectPanels();

    // These first passes run only after every panel exists and is connected. They set the filters,
    // displayed rows, selection, the choice between welcome and panes, and the settings from the
    // model as it stands.
    applySearchFilters();
    refreshDisplayedResults();
    reconcileSelectionAfterResultsChange();
    showWorkspace();
    showSettings();
}

ContentView::~ContentView()
{
    // Pending preview work is cancelled first, while the panels it updates still exist.
    m_previewLoad.cancel();
    m_indexedPageRefresh.cancel();
    // The panels go while the state they report to still stands: one that tells of a last
    // change as it is torn down must not reach members already destroyed.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

bool ContentView::showsWelcome(bool hasIndexedRoots, qint64 cachedMailCount, bool hasResults)
{
    // Welcome shows only on a blank start: no roots, no cached mail and no results. For example,
    // zero roots with 12 cached messages gives false, and the panes show.
    return !hasIndexedRoots && cachedMailCount == 0 && !hasResults;
}

AppAppearance ContentView::appearance(const std::optional<QString> &stored)
{
    // A missing value and one that fromString cannot parse both fall back to dark, the same
    // default the command bar starts with.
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
    // Not collapsible, so no pane can be dragged to zero width. The minimum widths of 156, 420 and
    // 320 bound each drag.
    m_panes->setChildrenCollapsible(false);
    m_sidebar = new SidebarView(&coordinator, &console, AppPaths::isSandboxed(), m_panes, m_sleep);
    m_sidebar->setMinimumWidth(156);
    m_results = new ResultsTableView(&m_search, &console, m_panes, m_fileActions);
    m_results->setMinimumWidth(420);
    m_preview = new PreviewPaneView(m_previewPane, &console, m_panes);
    m_preview->setMinimumWidth(320);
    m_panes->addWidget(m_sidebar);
    m_panes->addWidget(m_results);
    m_panes->addWidget(m_preview);
    // With stretch factors of 0, 3 and 2, the sidebar keeps its width as the window grows, and the
    // extra width is split 3:2 between results and preview.
    m_panes->setStretchFactor(0, 0);
    m_panes->setStretchFactor(1, 3);
    m_panes->setStretchFactor(2, 2);
    // The widest the sidebar may be: its type rows keep their names whole.
    m_panes->setSizes({m_sidebar->preferredWidth(), 720, 520});
    m_workspace->addWidget(m_welcome);
    m_workspace->addWidget(m_panes);

    // Created without a parent. Adding it to the section's layout below reparents it to the
    // section.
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
    // The console stays between 88 and 300 pixels high, whatever the splitter is dragged to.
    m_console->setMaximumHeight(300);
    m_consoleSplit->addWidget(section);
    m_consoleSplit->addWidget(m_console);
    // Extra height goes only to the workspace section.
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

    // Parented to the content view but placed in no layout, so the toast floats above the stacked
    // panels.
    m_toastView = new ToastView(&m_toast, this);

    // A saved column layout is restored only if one was stored. Otherwise the table keeps its
    // defaults.
    if (const std::optional<QByteArray> columns = m_preferences.dataValue(columnCustomizationKey))
        m_results->setColumnState(*columns);
    const nlohmann::json zoom = m_preferences.value(previewZoomKey);
    // An absent zoom, or one stored as anything other than a number, falls back to 1.0.
    m_preview->setZoomLevel(zoom.is_number() ? zoom.get<double>() : 1.0);
}

void ContentView::connectModels()
{
    IndexCoordinator &coordinator = m_model.coordinator();

    connect(&m_model, &VeltoraAppModel::cachedMailCountChanged, this, &ContentView::showCachedMailCount);
    connect(&coordinator, &IndexCoordinator::rootsChanged, this, &ContentView::showWorkspace);
    connect(&coordinator, &IndexCoordinator::healthChanged, this, [this] {
        // Each health change updates the table's indexing flag and then calls startPreviewTasks.
        m_results->setIndexing(m_model.coordinator().health().isIndexing);
        startPreviewTasks();
    });
    connect(&m_preferences, &AppPreferences::valueChanged, this, [this](const QString &key) {
        // A theme change repaints every window, since the custom widgets resolve their colours at
        // paint time. The visibility and appearance keys re-run showSettings.
        if (key == QLatin1String(AppThemeSettings::themeKey))
            repaintAllWindows();
        if (key == sidebarVisibleKey || key == debugConsoleVisibleKey
            || key == QLatin1String(AppThemeSettings::appearanceKey))
            showSettings();
    });

    connect(&m_search, &SearchViewModel::resultsChanged, this, [this] {
        // Rebuilds the displayed rows first, then starts the content refresh, reconciles the
        // selection against the new rows, and chooses again between welcome and panes.
        refreshDisplayedResults();
        startContentRefresh();
        reconcileSelectionAfterResultsChange();
        showWorkspace();
    });
    // Duplicate matching and grouping reshape the displayed rows without a new search, so only the
    // rows and the selection are redone.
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
        // An empty progress title stands for no progress, so the strip receives nullopt instead of
        // an empty state.
        m_statusStrip->setSearchProgress(progress.title.isEmpty() ? std::nullopt
                                                                  : std::optional<SearchProgressState>(progress));
    });

    // The connections above fire only on later changes, so the current values are pushed once
    // here.
    m_sidebar->setFacetCounts(m_search.fileTypeFacetCounts(), m_search.mailFacetCount());
    m_preview->setHighlightTerms(m_search.activeHighlightTerms());
    m_preview->setSearchQuery(m_previewSearchQuery);
    m_results->setIndexing(coordinator.health().isIndexing);
    m_statusStrip->setMailMessageCount(m_cachedMailCount);
    // Both callbacks hold a QPointer to the store, so once the store is gone they return no
    // metadata or do nothing. The first looks up a cached summary by path. The second asks the
    // store to produce one for a row, and summariesChanged then tells the table to reread.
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
        // Open acts only when a result is selected. With no selection, the click does nothing.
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

    // The welcome view and the sidebar share these two handlers, so both entry points start the
    // same detached task.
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
    // Showing the console only sets the preference. The valueChanged handler above then calls
    // showSettings.
    m_statusStrip->setOnShowConsole([this] { m_preferences.setBool(debugConsoleVisibleKey, true); });
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Search is focused only on the first show. Later shows leave focus where it is.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    focusSearch();
}
