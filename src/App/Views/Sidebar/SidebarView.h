#pragma once

#include "App/Search/SidebarFilter.h"
#include "App/Views/Throttle.h"
#include "Model/IndexRoot.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class DebugConsole;
class IndexCoordinator;
class IndexedLocationCard;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SidebarRow;

// The main window's left column over a gradient: the application's badge, one row per
// type filter with its number of matching results, a card per indexed location, and the
// buttons that add a folder, index the whole computer and pause or resume indexing.
// Folders dropped anywhere on it become indexed locations. It owns nothing it shows: the
// locations and the pause switch are the coordinator's, the current filter the window's
// (read and written through sidebarFilter). What the coordinator publishes during a scan
// reaches the column at most once per refreshInterval.
class SidebarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds refreshInterval {200};

    // The whole computer is offered unless the build is sandboxed. `sleep` is the clock of
    // the refresh throttle (a real one by default).
    SidebarView(IndexCoordinator *coordinator, DebugConsole *console, bool sandboxed, QWidget *parent = nullptr,
                Throttle::Sleep sleep = {});
    ~SidebarView() override;

    const SidebarFilter &sidebarFilter() const { return m_filter; }
    void setSidebarFilter(const SidebarFilter &filter);

    // Matching files per upper-case file type, and matching mail messages, of the current
    // results.
    void setFacetCounts(const QHash<QString, qint64> &fileTypeCounts, qint64 emailCount);

    // Adds the folders among the dropped URLs as locations, in drop order; files, other
    // schemes and missing paths are passed over without a word. The drop is always
    // accepted.
    bool handleFolderDrop(const QList<QUrl> &urls);

    // The locations the cards show, in order.
    QList<IndexRoot> shownLocations() const;

    // The column's usual width, which is also the widest it grows: every type row's title
    // whole beside its count, and every action's label whole, in the present font.
    int preferredWidth() const;
    QSize sizeHint() const override;

signals:
    void sidebarFilterChanged(const SidebarFilter &filter);
    void addFolderRequested();
    void indexEntireComputerRequested();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *buildBadge();
    QWidget *buildFilterRows();
    QWidget *buildLocationsSection();
    QWidget *buildActionsSection(bool sandboxed);
    QLabel *sectionTitle(const QString &title, QWidget *parent) const;

    // Brings the column up to the coordinator's locations and pause switch and the counts.
    void refresh();
    void rebuildCards(const QList<IndexRoot> &roots);
    void refreshSelection();
    void togglePause();
    void reconcileFilterWithRoots();

    static QCoro::Task<void> removeLocation(QPointer<SidebarView> view, IndexRoot root);
    static QCoro::Task<void> addDroppedFolders(QPointer<IndexCoordinator> coordinator, QPointer<DebugConsole> console,
                                               QStringList folders);

    QPointer<IndexCoordinator> m_coordinator;
    QPointer<DebugConsole> m_console;
    SidebarFilter m_filter;
    QHash<QString, qint64> m_fileTypeCounts;
    qint64 m_emailCount = 0;

    QScrollArea *m_scrollArea = nullptr;
    QList<SidebarRow *> m_rows;
    QVBoxLayout *m_cardsLayout = nullptr;
    QLabel *m_noLocations = nullptr;
    QList<IndexedLocationCard *> m_cards;
    QAbstractButton *m_pauseButton = nullptr;
    std::unique_ptr<Throttle> m_refresh;
};
