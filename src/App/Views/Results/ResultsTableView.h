#pragma once

#include "App/Search/ResultNarrowingFilters.h"
#include "App/Views/Results/ResultsTableModel.h"
#include "Model/DuplicateGroupKey.h"
#include "Model/ResultSortOrder.h"
#include "Model/SearchMode.h"
#include "Model/SearchResult.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class DebugConsole;
class DesktopEmptyStateView;
class DuplicateLocationsView;
class FileActions;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;
class ResultsHeaderView;
class ResultsPagingStatus;
class ResultsTableDelegate;
class SearchViewModel;
class SpellingSuggestionButton;
class TableDoubleClickBridge;

// The middle panel of the main window: the results of the current search over the rows
// the window derives from them. It shows the header (when something is indexed) and, below
// it, the first content that applies: the hint to add a folder, "Searching…", the empty
// result with its reason, or the table with the paging line under it. The window owns the
// rows, the selection, the sort, the column state and the three narrowing values; the view
// shows them and reports the person's changes through the change signals, and asks the
// window to act through the request signals.
class ResultsTableView final : public QWidget {
    Q_OBJECT

public:
    enum class Content {
        noIndex,
        searching,
        noResults,
        table,
    };

    static const QString noIndexTitle;
    static const QString noIndexSubtitle;
    static const QString noResultsTitle;

    // `fileActions` defaults to the desktop's.
    ResultsTableView(SearchViewModel *search, DebugConsole *debugConsole, QWidget *parent = nullptr,
                     FileActions *fileActions = nullptr);
    ~ResultsTableView() override;

    // ---- Inputs --------------------------------------------------------------------------

    // The rows in display order, and how many there were before identical copies were
    // grouped. Rows that extend the shown ones are appended; the selection is kept.
    void setDisplayedResults(QList<SearchResult> rows, qsizetype ungroupedResultCount);
    const QList<SearchResult> &displayedResults() const { return m_model->rows(); }
    qsizetype ungroupedResultCount() const { return m_ungroupedResultCount; }
    void setHasIndexedRoots(bool has);
    bool hasIndexedRoots() const { return m_hasIndexedRoots; }
    void setIndexing(bool indexing);
    bool isIndexing() const { return m_isIndexing; }
    // What the Author and Created columns read, and the request to read a file's metadata
    // when its row comes into view while one of them is shown.
    void setMetadataSource(ResultsTableModel::MetadataLookup lookup, std::function<void(const SearchResult &)> ensure);
    // The metadata source has more to show.
    void metadataChanged();

    // ---- State the window owns (set it, and hear the person's changes) ------------------

    std::optional<qint64> selectedResultID() const { return m_selectedResultID; }
    void setSelectedResultID(std::optional<qint64> id);
    // The displayed row with the selected id, if any.
    std::optional<SearchResult> selectedResult() const;
    const ResultSortOrder &tableSortOrder() const { return m_sortOrder; }
    void setTableSortOrder(const ResultSortOrder &order);
    // The columns' visibility, order and widths, as QHeaderView::saveState() writes them,
    // and the width the person wants for Name where the window narrowed it.
    QByteArray columnState() const;
    void setColumnState(const QByteArray &state);
    bool isColumnShown(ResultsColumn column) const;
    void setColumnShown(ResultsColumn column, bool shown);

    const QString &resultNameFilter() const { return m_nameFilter; }
    void setResultNameFilter(const QString &text);
    ResultDateFilter resultDateFilter() const { return m_dateFilter; }
    void setResultDateFilter(ResultDateFilter filter);
    const QSet<QString> &resultTypeFilter() const { return m_typeFilter; }
    void setResultTypeFilter(const QSet<QString> &types);
    // The three narrowing values as the search narrows by them.
    ResultNarrowingFilters narrowingFilters() const;

    // ---- What it shows -------------------------------------------------------------------

    Content content() const;
    const std::optional<DuplicateGroupKey> &duplicateGroup() const { return m_duplicateGroup; }
    // Opens the identical-locations sheet of the group.
    void showDuplicateGroup(const DuplicateGroupKey &key);
    QTableView *table() const { return m_table; }
    ResultsTableModel *model() const { return m_model; }
    ResultsTableDelegate *delegate() const { return m_delegate; }
    ResultsHeaderView *header() const { return m_header; }
    // The accessible action that loads the next page; enabled while more can load.
    QAction *loadMoreAction() const { return m_loadMoreAction; }
    // The row's context menu, built from the row and the search model as they are now.
    QMenu *contextMenu(int row, QWidget *parent);

    // The subtitle of the empty result, by the first rule that applies.
    static QString emptyResultsSubtitle(const std::optional<QString> &parseError, bool narrowingActive,
                                        const QString &query, SearchMode mode);

signals:
    void selectedResultIDChanged(std::optional<qint64> id);
    void tableSortOrderChanged(const ResultSortOrder &order);
    void columnStateChanged(const QByteArray &state);
    void resultNameFilterChanged(const QString &text);
    void resultDateFilterChanged(ResultDateFilter filter);
    void resultTypeFilterChanged(const QSet<QString> &types);
    void searchFieldFocusRequested();

    // The end of the list is in view: the window may load the next page.
    void reachedEnd();
    void openResultRequested(const SearchResult &result);
    void openRowRequested(int row);
    void quickLookRequested();
    void copyFileInfoRequested(const SearchResult &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildTable();
    void showContent();
    void showSelection();
    void showSortIndicator();
    void showLoadMoreAction();
    void showTableBackground();
    void columnLayoutChanged();
    void keepColumnWithinLimits(int section, int width);
    int lastShownColumn() const;
    void fitColumnsToWidth();
    void showColumnMenu(const QPoint &position);
    void prefetchMetadata();
    void scheduleEndCheck();
    void checkEndAfterRowsChanged();
    void checkEndAfterKeyboardMove(int rowBefore);
    void headerClicked(int section);
    void rowsSelected();

    QPointer<SearchViewModel> m_search;
    DebugConsole *m_debugConsole;
    FileActions *m_fileActions;

    qsizetype m_ungroupedResultCount = 0;
    bool m_hasIndexedRoots = false;
    bool m_isIndexing = false;
    std::optional<qint64> m_selectedResultID;
    ResultSortOrder m_sortOrder;
    QString m_nameFilter;
    ResultDateFilter m_dateFilter = ResultDateFilter::anyTime;
    QSet<QString> m_typeFilter;
    std::optional<DuplicateGroupKey> m_duplicateGroup;
    QPointer<DuplicateLocationsView> m_duplicateSheet;
    std::function<void(const SearchResult &)> m_ensureMetadata;
    bool m_endCheckPending = false;
    bool m_restoringColumns = false;
    bool m_fittingColumns = false;
    // The Name column's width as the person last set it (or its ideal): it gives way first
    // when the table is too narrow for every column, and comes back when room returns.
    int m_wantedNameWidth = 0;

    ResultsHeaderView *m_header = nullptr;
    QLabel *m_aiPlanLine;
    SpellingSuggestionButton *m_spellingLine;
    QStackedWidget *m_stack;
    DesktopEmptyStateView *m_noIndex;
    QWidget *m_searching;
    DesktopEmptyStateView *m_noResults;
    QWidget *m_tablePage;
    QTableView *m_table;
    ResultsTableModel *m_model;
    ResultsTableDelegate *m_delegate;
    TableDoubleClickBridge *m_bridge = nullptr;
    ResultsPagingStatus *m_paging;
    QAction *m_loadMoreAction;
};
