/*
 * The results pane: a header with search and narrowing filters, a stack that shows one of four
 * pages, and a table over ResultsTableModel. The window pushes state in through
 * setDisplayedResults, the selection, the sort order, the column state and the indexing flags, and
 * each setter refreshes the widgets it touches. Person-driven changes such as selection, sorting,
 * column layout, filters, opening a row and reaching the end go back out as signals. showContent
 * picks the page from content() and runs after most changes. Column widths are kept by
 * keepColumnWithinLimits and fitColumnsToWidth, with m_fittingColumns and m_restoringColumns
 * guarding resizes this class makes itself.
 */
#include "App/Views/Results/ResultsTableView.h"

#include "App/Search/SearchViewModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Duplicates/DuplicateLocationsView.h"
#include "App/Views/FileActions.h"
#include "App/Views/Results/DesktopEmptyStateView.h"
#include "App/Views/Results/ResultContextMenu.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsPagingStatus.h"
#include "App/Views/Results/ResultsTableDelegate.h"
#include "App/Views/Results/SpellingSuggestionButton.h"
#include "App/Views/Results/TableDoubleClickBridge.h"
#include "App/Views/Sheet.h"
#include "Support/DebugConsole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QDataStream>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tags the table's page widget, and tablePanels recognises the page by this same name, so the two
// uses must stay identical.
const char *const tablePanelName = "resultsTablePanel";

// The table's panel as assistive technology sees it: beside the widget's own actions, the
// panel's enabled actions by their text ("Load more results").
class TablePanelAccessible final : public QAccessibleWidget {
public:
    // Exposes the page with the Pane role while keeping all of the widget's own accessibility.
    explicit TablePanelAccessible(QWidget *panel)
        : QAccessibleWidget(panel, QAccessible::Pane)
    {
    }

    // Adds the text of each action that is both enabled and visible. When showLoadMoreAction turns
    // the load-more action off, it therefore drops out of this list.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        for (const QAction *action : widget()->actions()) {
            if (action->isEnabled() && action->isVisible())
                names.append(action->text());
        }
        return names;
    }

    // Triggers the first enabled, visible action whose text equals the name. Any other name goes
    // to the base class, so the widget's own actions still work.
    void doAction(const QString &name) override
    {
        for (QAction *action : widget()->actions()) {
            if (action->isEnabled() && action->isVisible() && action->text() == name) {
                action->trigger();
                return;
            }
        }
        QAccessibleWidget::doAction(name);
    }
};

// A saved column state: the header's own, then the width the person wants for Name. The
// header holds Name as narrowed to fit the window it was saved in; the wanted width lets a
// wider window after a restart give Name its room back.
constexpr quint32 columnStateMarker = 0x4d434f4c;

// Qt consults installed factories when it needs an accessible interface. Returning nullptr for
// every other object leaves those objects to the other factories and to the default interfaces.
QAccessibleInterface *tablePanels(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->objectName() == QLatin1String(tablePanelName))
        return new TablePanelAccessible(widget);
    return nullptr;
}

}

// Fixed wording for the empty pages. noResults gets its subtitle later from emptyResultsSubtitle.
const QString ResultsTableView::noIndexTitle = QStringLiteral("No index configured yet");
const QString ResultsTableView::noIndexSubtitle
    = QStringLiteral("Use Add Folder to choose the files you want to search.");
const QString ResultsTableView::noResultsTitle = QStringLiteral("No results for this view");

// A null fileActions falls back to the desktop actions, so m_fileActions is never null for the
// context menu or the duplicate sheet.
ResultsTableView::ResultsTableView(SearchViewModel *search, DebugConsole *debugConsole, QWidget *parent,
                                   FileActions *fileActions)
    : QWidget(parent)
    , m_search(search)
    , m_debugConsole(debugConsole)
    , m_fileActions(fileActions ? fileActions : &FileActions::desktop())
    , m_aiPlanLine(new QLabel(this))
    , m_spellingLine(new SpellingSuggestionButton(this))
    , m_stack(new QStackedWidget(this))
    , m_noIndex(new DesktopEmptyStateView(noIndexTitle, noIndexSubtitle, m_stack))
    , m_searching(new QWidget(m_stack))
    , m_noResults(new DesktopEmptyStateView(noResultsTitle, QString(), m_stack))
    , m_tablePage(new QWidget(m_stack))
    , m_table(new QTableView(m_tablePage))
    , m_model(new ResultsTableModel(this))
    , m_delegate(new ResultsTableDelegate(search, this))
    , m_paging(new ResultsPagingStatus(search, m_tablePage))
    , m_loadMoreAction(new QAction(QStringLiteral("Load more results"), this))
{
    setObjectName(QStringLiteral("resultsTableView"));
    m_header = new ResultsHeaderView(search, this);

    m_aiPlanLine->setObjectName(QStringLiteral("aiPlanLine"));
    m_aiPlanLine->setFont(ControlFonts::systemFont(font(), 10));
    m_aiPlanLine->setTextFormat(Qt::PlainText);
    m_aiPlanLine->setWordWrap(true);
    m_aiPlanLine->setContentsMargins(8, 8, 8, 8);
    // The button is only wired when there is a view model. The lambda reads the suggestion again
    // at click time, so a suggestion cleared since it was shown does nothing.
    if (search)
        connect(m_spellingLine, &QAbstractButton::clicked, search, [this] {
            if (m_search && m_search->spellingSuggestion())
                m_search->setQuery(*m_search->spellingSuggestion());
        });

    m_noIndex->setObjectName(QStringLiteral("noIndexState"));
    m_noResults->setObjectName(QStringLiteral("noResultsState"));
    m_searching->setObjectName(QStringLiteral("searchingState"));
    auto *spinner = new QProgressBar(m_searching);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    auto *searchingLabel = new QLabel(QStringLiteral("Searching…"), m_searching);
    searchingLabel->setObjectName(QStringLiteral("searchingState.label"));
    // The bar takes the label's text as its accessible name, so screen readers announce it as
    // searching.
    spinner->setAccessibleName(searchingLabel->text());
    auto *searching = new QVBoxLayout(m_searching);
    searching->addStretch();
    searching->addWidget(spinner, 0, Qt::AlignHCenter);
    searching->addWidget(searchingLabel, 0, Qt::AlignHCenter);
    searching->addStretch();

    // The table is configured before its page is laid out. The layout below only places it.
    buildTable();
    auto *tablePage = new QVBoxLayout(m_tablePage);
    tablePage->setContentsMargins(0, 0, 0, 0);
    tablePage->setSpacing(0);
    tablePage->addWidget(m_table, 1);
    tablePage->addWidget(m_paging);

    // Pages are chosen with setCurrentWidget, never by index, so the order they are added in does
    // not matter.
    m_stack->addWidget(m_noIndex);
    m_stack->addWidget(m_searching);
    m_stack->addWidget(m_noResults);
    m_stack->addWidget(m_tablePage);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("resultsContent"));
    content->setAutoFillBackground(true);
    auto *contentStack = new QVBoxLayout(content);
    contentStack->setContentsMargins(0, 0, 0, 0);
    contentStack->setSpacing(0);
    contentStack->addWidget(m_aiPlanLine);
    contentStack->addWidget(m_spellingLine);
    contentStack->addWidget(m_stack, 1);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_header);
    stack->addWidget(content, 1);

    // The action assistive technology offers on the table's panel; a person at the keyboard
    // reaches the same by moving onto the last row.
    m_loadMoreAction->setObjectName(QStringLiteral("loadMoreResultsAction"));
    // The static initialiser installs the factory once per process, however many of these views
    // are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(tablePanels);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // This name is what lets the factory wrap the page and offer the load-more action.
    m_tablePage->setObjectName(QString::fromLatin1(tablePanelName));
    m_tablePage->addAction(m_loadMoreAction);
    // Without a view model the action stays connected to nothing. showLoadMoreAction then keeps it
    // disabled, because `more` is false.
    if (search)
        connect(m_loadMoreAction, &QAction::triggered, search, &SearchViewModel::loadMoreResults);

    connect(m_header, &ResultsHeaderView::searchFieldFocusRequested, this,
            &ResultsTableView::searchFieldFocusRequested);
    connect(m_header, &ResultsHeaderView::nameFilterEdited, this, &ResultsTableView::setResultNameFilter);
    connect(m_header, &ResultsHeaderView::dateFilterChosen, this, &ResultsTableView::setResultDateFilter);
    connect(m_header, &ResultsHeaderView::typeFilterChosen, this, &ResultsTableView::setResultTypeFilter);
    // Clears the query and then resets each filter. Each setter returns early when nothing
    // changes, so only filters that actually change emit their change signals.
    connect(m_header, &ResultsHeaderView::searchCleared, this, [this] {
        if (m_search)
            m_search->setQuery(QString());
        setResultNameFilter(QString());
        setResultTypeFilter({});
        setResultDateFilter(ResultDateFilter::anyTime);
        if (m_debugConsole)
            m_debugConsole->log(QStringLiteral("Search query cleared"), DebugLogLevel::info);
    });

    // Three groups: changes that can switch the page or the lines above it, changes to the loaded
    // or total count that decide the load-more action, and changes that alter what the delegate
    // draws, which only need a repaint.
    if (search) {
        for (auto signal : {&SearchViewModel::isSearchingChanged, &SearchViewModel::parseErrorChanged,
                            &SearchViewModel::queryChanged, &SearchViewModel::modeChanged,
                            &SearchViewModel::aiPlanSummaryChanged, &SearchViewModel::spellingSuggestionChanged})
            connect(search, signal, this, &ResultsTableView::showContent);
        for (auto signal : {&SearchViewModel::resultsChanged, &SearchViewModel::totalResultCountChanged})
            connect(search, signal, this, &ResultsTableView::showLoadMoreAction);
        for (auto signal : {&SearchViewModel::modeChanged, &SearchViewModel::duplicateMatchesChanged})
            connect(search, signal, m_table->viewport(), qOverload<>(&QWidget::update));
    }
    // Brings the colours, page and action up to date once, before any signal has arrived.
    showTableBackground();
    showContent();
    showLoadMoreAction();
}

ResultsTableView::~ResultsTableView() = default;

void ResultsTableView::buildTable()
{
    m_table->setObjectName(QStringLiteral("resultsTable"));
    // The table creates its selection model when the model is set. The selectionModel connection
    // further down must stay after this line.
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setMouseTracking(true);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows share one fixed height from the delegate. changeEvent recomputes it when the font
    // changes.
    m_table->verticalHeader()->setDefaultSectionSize(m_delegate->rowHeight(m_table->font()));
    // The table is watched for key presses and its viewport for resizes, and eventFilter handles
    // both.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);

    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // A click that leaves the indicator off, or on an order the window did not take, is put right
    // by headerClicked through showSortIndicator.
    header->setSortIndicatorClearable(true);
    header->setHighlightSections(false);
    // The last column takes the width the others leave, so the rows span the table.
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Each column starts at its ideal width, and only columns marked shownAtFirst are visible.
    for (const ResultsColumnSpec &spec : ResultsTableColumns::all()) {
        header->resizeSection(int(spec.column), spec.idealWidth);
        header->setSectionHidden(int(spec.column), !spec.shownAtFirst);
    }
    // This single floor applies to every section, and it is taken from the Type column's minimum.
    header->setMinimumSectionSize(ResultsTableColumns::spec(ResultsColumn::type).minimumWidth);
    // The width Name should get back whenever the window has room. It is updated only by the
    // person's own resizes and by restored state.
    m_wantedNameWidth = ResultsTableColumns::spec(ResultsColumn::name).idealWidth;
    showSortIndicator();

    connect(header, &QHeaderView::sectionClicked, this, &ResultsTableView::headerClicked);
    // Every resize passes through here, including the ones this class makes, which is why
    // keepColumnWithinLimits checks the fitting and restoring flags.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int section, int, int width) { keepColumnWithinLimits(section, width); });
    // A move can change which column is last, and the last column is the one that stretches, so
    // Name is fitted again and the layout reported.
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        fitColumnsToWidth();
        columnLayoutChanged();
    });
    connect(header, &QHeaderView::customContextMenuRequested, this, &ResultsTableView::showColumnMenu);

    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ResultsTableView::rowsSelected);
    // Right-clicking below the last row gives no menu. The menu deletes itself when closed.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        const QModelIndex index = m_table->indexAt(position);
        if (!index.isValid())
            return;
        QMenu *menu = contextMenu(index.row(), m_table);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(position));
    });
    connect(m_delegate, &ResultsTableDelegate::duplicateGroupRequested, this, &ResultsTableView::showDuplicateGroup);
    // Scrolling brings new rows into view, so their metadata is requested.
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &ResultsTableView::prefetchMetadata);

    // The bridge reports double-clicked rows and scrolling to the end. The keyboard path to the
    // end is handled in eventFilter.
    m_bridge = new TableDoubleClickBridge(
        m_table, [this](int row) { emit openRowRequested(row); }, [this] { emit reachedEnd(); });
}

// ---- Inputs ----------------------------------------------------------------------------

void ResultsTableView::setDisplayedResults(QList<SearchResult> rows, qsizetype ungroupedResultCount)
{
    // Stored first, because the header's counts below read it.
    m_ungroupedResultCount = ungroupedResultCount;
    const int before = m_model->rowCount();
    const bool appended = m_model->setRows(std::move(rows));
    // Example: 50 rows extended to 100 are appended, leaving the selection and scroll position
    // alone. A replaced list, or a first fill from 0 rows, places the window's selection again by
    // id, or clears it if that id is gone.
    if (!appended || before == 0)
        showSelection();
    showContent();
    m_header->setDisplayedCounts(m_model->rowCount(), m_ungroupedResultCount);
    // New rows may be visible and may not fill the view, so metadata is requested and an end check
    // is queued.
    prefetchMetadata();
    scheduleEndCheck();
}

void ResultsTableView::setHasIndexedRoots(bool has)
{
    // An unchanged value does nothing, so repeated calls do not reshuffle the page.
    if (has == m_hasIndexedRoots)
        return;
    m_hasIndexedRoots = has;
    showContent();
}

void ResultsTableView::setIndexing(bool indexing)
{
    if (indexing == m_isIndexing)
        return;
    m_isIndexing = indexing;
    // Indexing only changes the header; which page is shown does not depend on it.
    m_header->setIndexing(indexing);
}

void ResultsTableView::setMetadataSource(ResultsTableModel::MetadataLookup lookup,
                                         std::function<void(const SearchResult &)> ensure)
{
    // The ensure callback is stored before the lookup, and prefetchMetadata returns early without
    // it, so visible rows are requested at once.
    m_ensureMetadata = std::move(ensure);
    m_model->setMetadataLookup(std::move(lookup));
    prefetchMetadata();
}

void ResultsTableView::metadataChanged()
{
    // Only the model needs telling; it redraws the Author and Created cells.
    m_model->metadataChanged();
}

// ---- State the window owns -------------------------------------------------------------

void ResultsTableView::setSelectedResultID(std::optional<qint64> id)
{
    // The window's choice; an unchanged id is neither reapplied nor echoed.
    if (id == m_selectedResultID)
        return;
    m_selectedResultID = id;
    showSelection();
}

std::optional<SearchResult> ResultsTableView::selectedResult() const
{
    if (!m_selectedResultID)
        return std::nullopt;
    // An id whose row is no longer displayed, for example one a filter hides, gives no result even
    // though the id is still kept.
    const int row = m_model->rowOf(*m_selectedResultID);
    if (row < 0)
        return std::nullopt;
    return m_model->row(row);
}

void ResultsTableView::showSelection()
{
    // The window's selection shown without reporting it back as the person's choice.
    QItemSelectionModel *selection = m_table->selectionModel();
    // Blocking the selection model keeps rowsSelected from firing, so the window's own choice does
    // not come back as selectedResultIDChanged.
    const QSignalBlocker blocker(selection);
    const int row = m_selectedResultID ? m_model->rowOf(*m_selectedResultID) : -1;
    if (row < 0) {
        selection->clear();
    } else {
        const QModelIndex index = m_model->index(row, 0);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // With the selection model's signals blocked the view is not told of the change, so it is
    // repainted here.
    m_table->viewport()->update();
}

// The selection is single-row, so the first selected row is the whole selection. An empty
// selection becomes no id.
void ResultsTableView::rowsSelected()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::optional<qint64> id;
    if (!rows.isEmpty())
        id = m_model->row(rows.first().row()).id;
    // Emits only a real change, which also stops showSelection's result being reported again.
    if (id == m_selectedResultID)
        return;
    m_selectedResultID = id;
    emit selectedResultIDChanged(id);
}

void ResultsTableView::setTableSortOrder(const ResultSortOrder &order)
{
    // The window owns the sort order; this only redraws the indicator.
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    showSortIndicator();
}

void ResultsTableView::showSortIndicator()
{
    QHeaderView *header = m_table->horizontalHeader();
    // Blocked so that setting the indicator sends no header signal back out.
    const QSignalBlocker blocker(header);
    // A sort order with no matching column clears the indicator with section -1.
    if (const auto sorted = ResultsTableColumns::sortedColumn(m_sortOrder))
        header->setSortIndicator(int(sorted->first), sorted->second ? Qt::AscendingOrder : Qt::DescendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

void ResultsTableView::headerClicked(int section)
{
    // Example: sorted by Size ascending, a click on Size asks for Size descending, while a click
    // on Name asks for Name ascending.
    const auto column = ResultsColumn(section);
    const auto current = ResultsTableColumns::sortedColumn(m_sortOrder);
    // A second click on the sorted column turns its direction; a first click sorts up.
    const bool ascending = current && current->first == column ? !current->second : true;
    const std::optional<ResultSortOrder> order = ResultsTableColumns::sortOrder(column, ascending);
    // A column with no sort order, or a click that asks for the order already in place, redraws
    // the indicator from m_sortOrder instead, undoing whatever the click left on the header.
    if (!order || *order == m_sortOrder) {
        showSortIndicator();
        return;
    }
    m_sortOrder = *order;
    showSortIndicator();
    // The new order is kept and shown here before the window confirms it. setTableSortOrder then
    // finds it unchanged.
    emit tableSortOrderChanged(m_sortOrder);
}

QByteArray ResultsTableView::columnState() const
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    // A fixed stream version keeps what is written readable by setColumnState regardless of the
    // default stream version.
    out.setVersion(QDataStream::Qt_6_0);
    // Layout: the marker, the header's own saved bytes, then the wanted Name width as a 32-bit
    // integer.
    out << columnStateMarker << m_table->horizontalHeader()->saveState() << qint32(m_wantedNameWidth);
    return state;
}

void ResultsTableView::setColumnState(const QByteArray &state)
{
    // An empty state, or one equal to the current state, changes nothing and reports nothing.
    if (state.isEmpty() || state == columnState())
        return;
    // A state saved before the wanted width was kept is the header's own alone.
    QByteArray headerState = state;
    std::optional<int> wantedNameWidth;
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_6_0);
    // A state without the marker, including one shorter than four bytes where the marker stays 0,
    // is passed to the header whole.
    quint32 marker = 0;
    in >> marker;
    if (marker == columnStateMarker) {
        qint32 wanted = 0;
        in >> headerState >> wanted;
        // A marked state whose read fails is ignored entirely, leaving the current layout in
        // place.
        if (in.status() != QDataStream::Ok)
            return;
        wantedNameWidth = wanted;
    }
    QHeaderView *header = m_table->horizontalHeader();
    // While set, resizes from the restore neither become the wanted Name width nor emit
    // columnStateChanged.
    m_restoringColumns = true;
    if (header->restoreState(headerState)) {
        // Name is always shown after a restore, whatever the saved state hid. Shown columns saved
        // outside their limits are brought back within them.
        header->setSectionHidden(int(ResultsColumn::name), false);
        for (const ResultsColumnSpec &spec : ResultsTableColumns::all()) {
            const int width = header->sectionSize(int(spec.column));
            if (!header->isSectionHidden(int(spec.column)) && width != ResultsTableColumns::clampedWidth(spec.column, width))
                header->resizeSection(int(spec.column), ResultsTableColumns::clampedWidth(spec.column, width));
        }
    }
    // A state without a wanted width uses Name's restored width as the wanted one. Either value is
    // clamped to Name's limits.
    m_wantedNameWidth = ResultsTableColumns::clampedWidth(
        ResultsColumn::name, wantedNameWidth.value_or(header->sectionSize(int(ResultsColumn::name))));
    // A saved state never changes how the table sorts: the window's order does.
    showSortIndicator();
    m_restoringColumns = false;
    // Fitting runs after the flag is cleared, since fitColumnsToWidth does nothing while
    // restoring.
    fitColumnsToWidth();
    // The restore may have shown the Author or Created column.
    prefetchMetadata();
}

bool ResultsTableView::isColumnShown(ResultsColumn column) const
{
    return !m_table->horizontalHeader()->isSectionHidden(int(column));
}

void ResultsTableView::setColumnShown(ResultsColumn column, bool shown)
{
    // Columns that cannot be hidden, and requests that match the current state, are ignored.
    if (!ResultsTableColumns::spec(column).hideable || shown == isColumnShown(column))
        return;
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionHidden(int(column), !shown);
    // A section shown again with no width gets its ideal width instead of staying invisible.
    if (shown && header->sectionSize(int(column)) <= 0)
        header->resizeSection(int(column), ResultsTableColumns::spec(column).idealWidth);
    fitColumnsToWidth();
    columnLayoutChanged();
    // Showing Author or Created makes the visible rows' metadata needed.
    prefetchMetadata();
}

int ResultsTableView::lastShownColumn() const
{
    const QHeaderView *header = m_table->horizontalHeader();
    int lastVisible = header->count() - 1;
    // Walks visual positions from the right past hidden sections and returns a logical index.
    // Example: with Name, Size and Type in that order and Type hidden, Size is returned. Position
    // 0 is returned even when it is hidden.
    while (lastVisible > 0 && header->isSectionHidden(header->logicalIndex(lastVisible)))
        --lastVisible;
    return header->logicalIndex(lastVisible);
}

void ResultsTableView::keepColumnWithinLimits(int section, int width)
{
    QHeaderView *header = m_table->horizontalHeader();
    // Hiding a section reports a resize to 0 width, and such events are not limits to enforce.
    if (header->isSectionHidden(section) || width == 0)
        return;
    // The stretched last column is as wide as the room left; its limits would fight that.
    if (lastShownColumn() == section) {
        columnLayoutChanged();
        return;
    }
    const int allowed = ResultsTableColumns::clampedWidth(ResultsColumn(section), width);
    if (allowed != width) {
        // The resize emits sectionResized again and re-enters here with the allowed width, which
        // is recorded and reported on that pass.
        header->resizeSection(section, allowed);
        return;
    }
    // Name narrowed by fitColumnsToWidth must not replace the width the person wants, and is not
    // reported.
    if (m_fittingColumns)
        return;
    // Only the person's own Name resizes set the wanted width.
    if (section == int(ResultsColumn::name) && !m_restoringColumns)
        m_wantedNameWidth = width;
    columnLayoutChanged();
}

void ResultsTableView::fitColumnsToWidth()
{
    // Every column at its width and the stretched last one at its ideal: when that is wider
    // than the table, Name narrows toward its minimum before anything scrolls sideways.
    QHeaderView *header = m_table->horizontalHeader();
    const int name = int(ResultsColumn::name);
    const int last = lastShownColumn();
    // Nothing is fitted while restoring, when Name is itself the stretched last column, or when
    // Name is hidden.
    if (m_restoringColumns || last == name || header->isSectionHidden(name))
        return;
    int others = 0;
    for (int section = 0; section < header->count(); ++section) {
        if (section == name || header->isSectionHidden(section))
            continue;
        // The last column counts at its ideal width rather than its current one, because its
        // current width is only what is left over.
        others += section == last ? ResultsTableColumns::spec(ResultsColumn(section)).idealWidth
                                  : header->sectionSize(section);
    }
    const int minimum = ResultsTableColumns::spec(ResultsColumn::name).minimumWidth;
    // Example: a viewport of 900 with others totalling 250 leaves 650, and a wanted width of 500
    // gives 500. A viewport of 600 gives 350 if that is above the minimum. The max keeps the upper
    // bound no lower than the lower bound, as std::clamp requires.
    const int width = std::clamp(m_table->viewport()->width() - others, minimum, std::max(minimum, m_wantedNameWidth));
    if (width == header->sectionSize(name))
        return;
    // Marks the resize as a fit, so keepColumnWithinLimits neither records it as wanted nor
    // reports it.
    m_fittingColumns = true;
    header->resizeSection(name, width);
    m_fittingColumns = false;
}

void ResultsTableView::columnLayoutChanged()
{
    // Every report carries the whole state. Nothing is reported during a restore.
    if (!m_restoringColumns)
        emit columnStateChanged(columnState());
}

void ResultsTableView::showColumnMenu(const QPoint &position)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("resultsColumnMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Only hideable columns are offered. Each checkbox starts from whether its column is shown
    // now.
    for (const ResultsColumnSpec &spec : ResultsTableColumns::all()) {
        if (!spec.hideable)
            continue;
        QAction *action = menu->addAction(spec.title);
        action->setCheckable(true);
        action->setChecked(isColumnShown(spec.column));
        connect(action, &QAction::toggled, this, [this, column = spec.column](bool shown) { setColumnShown(column, shown); });
    }
    menu->popup(m_table->horizontalHeader()->mapToGlobal(position));
}

// Each filter setter updates the header's narrowing display and the page, then emits. An unchanged
// value does none of this.
void ResultsTableView::setResultNameFilter(const QString &text)
{
    // Returning early keeps a reset of an already empty filter, for example from searchCleared,
    // from emitting.
    if (text == m_nameFilter)
        return;
    m_nameFilter = text;
    m_header->setNarrowing(m_nameFilter, m_dateFilter, m_typeFilter);
    showContent();
    emit resultNameFilterChanged(text);
}

void ResultsTableView::setResultDateFilter(ResultDateFilter filter)
{
    if (filter == m_dateFilter)
        return;
    m_dateFilter = filter;
    m_header->setNarrowing(m_nameFilter, m_dateFilter, m_typeFilter);
    showContent();
    emit resultDateFilterChanged(filter);
}

// Sets compare by content, so the same types in a different order count as no change.
void ResultsTableView::setResultTypeFilter(const QSet<QString> &types)
{
    if (types == m_typeFilter)
        return;
    m_typeFilter = types;
    m_header->setNarrowing(m_nameFilter, m_dateFilter, m_typeFilter);
    showContent();
    emit resultTypeFilterChanged(types);
}

ResultNarrowingFilters ResultsTableView::narrowingFilters() const
{
    QStringList types(m_typeFilter.cbegin(), m_typeFilter.cend());
    // Sorted so the list does not depend on the set's iteration order, and equal filters give
    // equal lists.
    types.sort();
    return {m_nameFilter, m_dateFilter, types};
}

// ---- What it shows ---------------------------------------------------------------------

QString ResultsTableView::emptyResultsSubtitle(const std::optional<QString> &parseError, bool narrowingActive,
                                               const QString &query, SearchMode mode)
{
    // The parse error wins over every other hint. An empty error message falls through to the
    // later hints.
    if (parseError && !parseError->isEmpty())
        return *parseError;
    // Narrowing comes before the query checks, because filters can empty a non-empty result list.
    if (narrowingActive)
        return QStringLiteral("Adjust or clear the Name, Type, and Date filters to widen the full result set.");
    if (query.isEmpty())
        return QStringLiteral("Try a different sidebar filter or wait for the current scan to finish.");
    if (mode == SearchMode::ai)
        return QStringLiteral("Try a more specific plain-language request or switch back to Boolean mode.");
    return QStringLiteral("Adjust the boolean query or sidebar filter.");
}

ResultsTableView::Content ResultsTableView::content() const
{
    // Precedence: no indexed roots, then an empty list (searching or no results), then the table.
    if (!m_hasIndexedRoots)
        return Content::noIndex;
    if (m_model->rowCount() == 0)
        return m_search && m_search->isSearching() ? Content::searching : Content::noResults;
    return Content::table;
}

void ResultsTableView::showContent()
{
    const Content shown = content();
    // The header with its search field is hidden only when there is nothing indexed.
    m_header->setVisible(m_hasIndexedRoots);
    switch (shown) {
    case Content::noIndex:
        m_stack->setCurrentWidget(m_noIndex);
        break;
    case Content::searching:
        m_stack->setCurrentWidget(m_searching);
        break;
    case Content::noResults:
        // The subtitle is recomputed each time the page is shown, from the current error, filters,
        // query and mode.
        m_noResults->setSubtitle(m_search ? emptyResultsSubtitle(m_search->parseError(), narrowingFilters().isActive(),
                                                                 m_search->query(), m_search->mode())
                                          : QString());
        m_stack->setCurrentWidget(m_noResults);
        break;
    case Content::table:
        m_stack->setCurrentWidget(m_tablePage);
        break;
    }
    // The plan and spelling lines appear only above a result list or an empty result, never over
    // the no-index or searching pages.
    const bool listed = shown == Content::noResults || shown == Content::table;
    const bool planShown = listed && m_search && m_search->mode() == SearchMode::ai && m_search->aiPlanSummary();
    if (planShown) {
        m_aiPlanLine->setText(*m_search->aiPlanSummary());
        m_aiPlanLine->setToolTip(*m_search->aiPlanSummary());
    }
    m_aiPlanLine->setVisible(planShown);
    const bool suggestionShown = listed && m_search && m_search->spellingSuggestion();
    // The suggestion is read on each call, so a cleared suggestion also hides the line.
    if (suggestionShown)
        m_spellingLine->setSuggestion(*m_search->spellingSuggestion());
    m_spellingLine->setVisible(suggestionShown);
}

void ResultsTableView::showLoadMoreAction()
{
    // More exists while fewer results are loaded than the total count. Without a view model there
    // is never more.
    const bool more = m_search && m_search->results().size() < m_search->totalResultCount();
    m_loadMoreAction->setEnabled(more);
    // A hidden, disabled action is also left out of the panel's accessible action names.
    m_loadMoreAction->setVisible(more);
}

void ResultsTableView::showTableBackground()
{
    QPalette palette = m_table->palette();
    const QColor background = VeltoraColors::tableBackground.resolved(this->palette());
    palette.setColor(QPalette::Base, background);
    // The alternate row is a shade off the base colour. A background with lightness under 128 is
    // lightened to 112%, any other is darkened to 104%.
    palette.setColor(QPalette::AlternateBase, background.lightness() < 128 ? background.lighter(112)
                                                                            : background.darker(104));
    m_table->setPalette(palette);
    // The content widget has no member pointer, so it is found by its object name. Before the
    // constructor builds it, the search finds nothing and only the table and plan line are
    // coloured.
    if (QWidget *content = findChild<QWidget *>(QStringLiteral("resultsContent"))) {
        QPalette fill = content->palette();
        fill.setColor(QPalette::Window, background);
        content->setPalette(fill);
    }
    QPalette plan = m_aiPlanLine->palette();
    plan.setColor(QPalette::WindowText, VeltoraColors::textSecondary.resolved(this->palette()));
    m_aiPlanLine->setPalette(plan);
}

// Colours are derived from the palette and the row height from the font, so each is recomputed
// when its source changes.
void ResultsTableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showTableBackground();
    if (event->type() == QEvent::FontChange)
        m_table->verticalHeader()->setDefaultSectionSize(m_delegate->rowHeight(m_table->font()));
}

void ResultsTableView::showDuplicateGroup(const DuplicateGroupKey &key)
{
    if (!m_search)
        return;
    // Only one sheet is kept. The old one is closed before the new group is set, so its finished
    // handler still matches and clears the old group first.
    if (m_duplicateSheet)
        m_duplicateSheet->close();
    m_duplicateGroup = key;
    auto *sheet = new DuplicateLocationsView(key, m_search, this, m_fileActions);
    m_duplicateSheet = sheet;
    // However the sheet goes (Close, Escape, its window closed), the group is let go.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_duplicateSheet == sheet)
            m_duplicateGroup.reset();
    });
    Sheet::present(sheet);
}

QMenu *ResultsTableView::contextMenu(int row, QWidget *parent)
{
    // The menu's duplicate entry opens the same sheet as the delegate does. Copying file info is
    // passed on to the window.
    return ResultContextMenu::build(m_model->row(row), m_search, parent, *m_fileActions,
                                    [this](const DuplicateGroupKey &key) { showDuplicateGroup(key); },
                                    [this](const SearchResult &result) { emit copyFileInfoRequested(result); });
}

// ---- Keys, metadata and the end of the list ----------------------------------------------

bool ResultsTableView::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport's width decides how much room Name gets.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumnsToWidth();
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<SearchResult> selected = selectedResult();
        switch (key->key()) {
        case Qt::Key_Space:
            // Space and Enter are consumed only when a displayed row is selected. Otherwise the
            // table handles the key as usual.
            if (selected) {
                emit quickLookRequested();
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (selected) {
                emit openResultRequested(*selected);
                return true;
            }
            break;
        case Qt::Key_Down:
            // Down while the selected row is already the last one cannot move, so the end is
            // reached at once. checkEndAfterKeyboardMove then sees no move, because rowBefore is
            // already the last row.
            if (selected && !displayedResults().isEmpty() && selected->id == displayedResults().constLast().id)
                emit reachedEnd();
            checkEndAfterKeyboardMove(m_table->currentIndex().row());
            break;
        case Qt::Key_PageDown:
        case Qt::Key_End:
            // Page Down and End may land on the last row, which is checked once the table has
            // moved.
            checkEndAfterKeyboardMove(m_table->currentIndex().row());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ResultsTableView::checkEndAfterKeyboardMove(int rowBefore)
{
    // Moving the current row onto the last row reaches the end for a person at the keyboard,
    // as scrolling there does for one with a pointer.
    QTimer::singleShot(0, this, [this, rowBefore] {
        const int last = m_model->rowCount() - 1;
        if (last >= 0 && rowBefore != last && m_table->currentIndex().row() == last)
            emit reachedEnd();
    });
}

void ResultsTableView::scheduleEndCheck()
{
    // Several row changes in one event loop turn lead to a single check.
    if (m_endCheckPending)
        return;
    m_endCheckPending = true;
    QTimer::singleShot(0, this, &ResultsTableView::checkEndAfterRowsChanged);
}

void ResultsTableView::checkEndAfterRowsChanged()
{
    // Cleared first, so a change made while the check runs can queue another one.
    m_endCheckPending = false;
    // Rows that no longer fill the view (grouping folded a page, a filter hid rows) leave
    // nothing to scroll, so no scroll would ever ask for more: ask now. The window asks
    // for a page at most once per number of loaded rows, so this cannot loop.
    if (content() == Content::table && m_table->isVisible() && TableDoubleClickBridge::isLastRowVisible(m_table))
        emit reachedEnd();
}

void ResultsTableView::prefetchMetadata()
{
    // Nothing is fetched without an ensure callback or with no rows.
    if (!m_ensureMetadata || m_model->rowCount() == 0)
        return;
    // Metadata is only needed while at least one of the Author and Created columns is shown.
    if (!isColumnShown(ResultsColumn::author) && !isColumnShown(ResultsColumn::created))
        return;
    // rowAt gives -1 where no row is at that point. An unknown top becomes row 0, and rows that
    // stop short of the bottom run to the last row.
    const int first = std::max(0, m_table->rowAt(0));
    int last = m_table->rowAt(m_table->viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    for (int row = first; row <= last; ++row) {
        const SearchResult &result = m_model->row(row);
        // Only file results are passed to the ensure callback.
        if (result.sourceType == SearchSourceType::file)
            m_ensureMetadata(result);
    }
}
