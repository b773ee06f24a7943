/*
 * Assembles the settings window: a sidebar list built from SettingsPages::all with inert section
 * headings, a one-pixel divider, and a column of header, banner and scroll area. Selecting a row
 * changes m_selectedPage, rebuilds the page widget, refreshes the data read by Storage or Search
 * and emits pageChanged. The window and its pages share a SettingsState: the banner mirrors its
 * maintenance message, and the resets and the embedding refresh run as detached coroutines that
 * write into it only while it still exists. The folder, backup and quit hooks start as the desktop
 * dialogs and QCoreApplication::quit, and they can be replaced.
 */
#include "App/Settings/SettingsWindow.h"

#include "App/Settings/AdvancedPage.h"
#include "App/Settings/AppearancePage.h"
#include "App/Settings/FileTypesPage.h"
#include "App/Settings/FoldersPage.h"
#include "App/Settings/SearchPage.h"
#include "App/Settings/SettingsControls.h"
#include "App/Settings/SettingsMessageBanner.h"
#include "App/Settings/SettingsState.h"
#include "App/Settings/StoragePage.h"
#include "App/Search/SearchViewModel.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/Logo/MaroviLogo.h"
#include "App/Views/Sheet.h"
#include "App/VeltoraColors.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/WithBackgroundWork.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Item role holding a page's raw value. Heading rows leave it unset, and colourSectionHeadings
// uses that to tell them from pages.
constexpr int pageRole = Qt::UserRole + 1;

// A panel filled with one adaptive colour.
class FilledPanel final : public QWidget {
public:
    // Keeps the adaptive colour rather than a resolved QColor, so each paint resolves it against
    // the palette of that moment.
    FilledPanel(const AdaptiveColor &fill, QWidget *parent)
        : QWidget(parent)
        , m_fill(fill)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill.resolved(palette()));
    }

private:
    AdaptiveColor m_fill;
};

// The font is derived from the parent's font, so parent must not be null.
QLabel *makeLabel(const QString &text, qreal points, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ControlFonts::systemFont(parent->font(), points, weight));
    return label;
}

}

// m_state is a child of the window and is deleted with it; the coroutines below watch it through
// QPointer for that reason.
SettingsWindow::SettingsWindow(VeltoraAppModel &model, AppPreferences &preferences, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_model(model)
    , m_preferences(preferences)
    , m_state(new SettingsState(this))
    , m_folderChoice(&SettingsFolderChooser::chooseDirectory)
    , m_backupChoice(&SettingsFolderChooser::chooseBackupFile)
    , m_quit(&QCoreApplication::quit)
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(tr("Settings"));
    setMinimumSize(minimumWindowSize);
    resize(idealWindowSize);

    auto *pageArea = new QWidget(this);
    auto *pageColumn = new QVBoxLayout(pageArea);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    // The header must exist before showPage runs, because showPage writes into m_pageTitle and
    // m_pageSubtitle.
    pageColumn->addWidget(makePageHeader());
    pageColumn->addWidget(new SettingsDivider(pageArea));
    m_banner = new SettingsMessageBanner(m_preferences, pageArea);
    // Stays hidden until the state holds a message; showMessage toggles its visibility from then
    // on.
    m_banner->hide();
    pageColumn->addWidget(m_banner);
    m_scrollArea = new QScrollArea(pageArea);
    m_scrollArea->setObjectName(QStringLiteral("settings.scrollArea"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // With the vertical bar always present, the page's width stays the same whether or not its
    // content overflows.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageColumn->addWidget(m_scrollArea, 1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // makeSidebar selects the initial row before it connects its selection handler, so that
    // selection does not rebuild a page; the showPage call below builds the first one.
    row->addWidget(makeSidebar());
    auto *divider = new FilledPanel(VeltoraColors::strokeSoft, this);
    divider->setFixedWidth(1);
    row->addWidget(divider);
    row->addWidget(pageArea, 1);

    // Dismissing clears the state's message rather than hiding the banner, so the banner hides
    // through showMessage like any other change.
    connect(m_banner, &SettingsMessageBanner::dismissRequested, this,
            [this] { m_state->setMaintenanceMessage(std::nullopt); });
    connect(m_state, &SettingsState::maintenanceMessageChanged, this, &SettingsWindow::showMessage);

    // Builds Folders, the default selection. refreshPage is not called here, because Folders has
    // nothing to refresh.
    showPage();
}

SettingsWindow::~SettingsWindow() = default;

QWidget *SettingsWindow::makeSidebar()
{
    auto *sidebar = new FilledPanel(VeltoraColors::subtleBackground, this);
    sidebar->setObjectName(QStringLiteral("settings.sidebar"));
    sidebar->setFixedWidth(sidebarWidth);

    auto *brandText = new QVBoxLayout;
    brandText->setSpacing(1);
    brandText->addWidget(makeLabel(tr("Marovi"), 15, QFont::DemiBold, sidebar));
    auto *settingsWord = makeLabel(tr("Settings"), 12, QFont::Normal, sidebar);
    AdaptiveTextColor::attach(settingsWord, VeltoraColors::textSecondary);
    brandText->addWidget(settingsWord);
    auto *brand = new QHBoxLayout;
    brand->setContentsMargins(14, 18, 14, 18);
    brand->setSpacing(8);
    brand->addWidget(new MaroviLogo(32, sidebar));
    brand->addLayout(brandText, 1);

    m_pages = new QStandardItemModel(this);
    // Starts empty so that the first page opens a heading. A heading is added whenever a page's
    // section differs from the previous one, which gives "Search & indexing" before Folders and
    // "Application" before Appearance.
    QString section;
    for (const SettingsPage page : SettingsPages::all) {
        if (SettingsPages::section(page) != section) {
            section = SettingsPages::section(page);
            auto *heading = new QStandardItem(section);
            // A heading is no page: a click passes it by, and the arrow keys step over it.
            heading->setFlags(Qt::NoItemFlags);
            heading->setFont(ControlFonts::systemFont(font(), 11, QFont::DemiBold));
            m_pages->appendRow(heading);
        }
        auto *item = new QStandardItem(SymbolIcon::icon(SettingsPages::symbolName(page)), SettingsPages::title(page));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setData(SettingsPages::rawValue(page), pageRole);
        item->setData(SettingsPages::identifier(page), Qt::AccessibleDescriptionRole);
        item->setFont(ControlFonts::systemFont(font(), 13));
        // Row height is the font's line height plus 12 pixels; a width of 0 leaves the width to
        // the view.
        item->setSizeHint(QSize(0, QFontMetrics(item->font()).height() + 12));
        m_pages->appendRow(item);
    }

    m_sidebarList = new QListView(sidebar);
    m_sidebarList->setObjectName(QStringLiteral("settings.pages"));
    m_sidebarList->setAccessibleName(tr("Settings categories"));
    m_sidebarList->setModel(m_pages);
    m_sidebarList->setFrameShape(QFrame::NoFrame);
    m_sidebarList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sidebarList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebarList->setIconSize(QSize(16, 16));
    m_sidebarList->setSpacing(1);
    // A transparent base and an unfilled viewport let the sidebar panel's background show through
    // the list.
    QPalette listPalette = m_sidebarList->palette();
    listPalette.setColor(QPalette::Base, Qt::transparent);
    m_sidebarList->setPalette(listPalette);
    m_sidebarList->viewport()->setAutoFillBackground(false);
    colourSectionHeadings();
    selectPage(m_selectedPage);
    // The page comes from the first selected row's role data, and an empty selection gives
    // nullopt. Two cases return early: an unchanged selection, and a change that leaves the shown
    // page the same. For example, clearing the selection while on Folders still shows Folders,
    // because currentPage falls back to Folders.
    connect(m_sidebarList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        std::optional<SettingsPage> page;
        const QModelIndexList rows = m_sidebarList->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            page = SettingsPages::fromRawValue(rows.first().data(pageRole).toString());
        if (page == m_selectedPage)
            return;
        const SettingsPage before = currentPage();
        m_selectedPage = page;
        if (currentPage() == before)
            return;
        showPage();
        refreshPage();
        emit pageChanged(currentPage());
    });

    auto *footer = makeLabel(tr("Saved automatically"), 11, QFont::Normal, sidebar);
    AdaptiveTextColor::attach(footer, VeltoraColors::textSecondary);
    footer->setContentsMargins(14, 14, 14, 14);

    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(brand);
    column->addWidget(m_sidebarList, 1);
    column->addWidget(footer);
    return sidebar;
}

QWidget *SettingsWindow::makePageHeader()
{
    auto *header = new QWidget(this);
    m_pageTitle = makeLabel(QString(), 22, QFont::Bold, header);
    m_pageTitle->setObjectName(QStringLiteral("settings.pageTitle"));
    ViewAccessibility::markHeading(m_pageTitle);
    m_pageSubtitle = makeLabel(QString(), 12, QFont::Normal, header);
    m_pageSubtitle->setObjectName(QStringLiteral("settings.pageSubtitle"));
    AdaptiveTextColor::attach(m_pageSubtitle, VeltoraColors::textSecondary);

    auto *done = new QPushButton(tr("Done"), header);
    done->setObjectName(QStringLiteral("settings.done"));
    connect(done, &QPushButton::clicked, this, &QWidget::close);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(m_pageTitle);
    titles->addWidget(m_pageSubtitle);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(16);
    row->addLayout(titles, 1);
    row->addWidget(done, 0, Qt::AlignVCenter);
    return header;
}

// ClearAndSelect emits selectionChanged, so choosing a page from code goes through the same
// rebuild as a click. The current index moves with NoUpdate so that keyboard navigation continues
// from this row. A page with no matching row leaves the selection as it was.
void SettingsWindow::selectPage(std::optional<SettingsPage> page)
{
    if (!page) {
        m_sidebarList->selectionModel()->clearSelection();
        return;
    }
    for (int row = 0; row < m_pages->rowCount(); ++row) {
        const QModelIndex index = m_pages->index(row, 0);
        if (index.data(pageRole).toString() == SettingsPages::rawValue(*page)) {
            m_sidebarList->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            m_sidebarList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            return;
        }
    }
}

void SettingsWindow::colourSectionHeadings()
{
    // Headings take the secondary text colour resolved against the window's palette. A row is
    // rewritten only when its colour differs, which avoids needless dataChanged signals.
    const QColor colour = VeltoraColors::textSecondary.resolved(palette());
    for (int row = 0; row < m_pages->rowCount(); ++row) {
        QStandardItem *item = m_pages->item(row);
        if (!item->data(pageRole).isValid() && item->foreground().color() != colour)
            item->setForeground(colour);
    }
}

// Item foregrounds are fixed QColors that do not follow the palette, so they are recomputed after
// the base handler has run.
void SettingsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The appearance switched between light and dark.
    if (event->type() == QEvent::PaletteChange)
        colourSectionHeadings();
}

// Only a bare Escape closes the window; Escape with any modifier goes to the base handler.
void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape reaches the window from any control that has no use for it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::showPage()
{
    // Reads currentPage, so a cleared selection still shows Folders.
    const SettingsPage page = currentPage();
    m_pageTitle->setText(SettingsPages::title(page));
    m_pageSubtitle->setText(SettingsPages::subtitle(page));

    // Created without a parent; setWidget below reparents it into the scroll area.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settings.page.") + SettingsPages::rawValue(page));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // makePage returns null only for a value outside the enum, and then the page holds just the
    // stretch.
    if (QWidget *body = makePage(page))
        column->addWidget(body);
    column->addStretch(1);
    // Replacing the widget deletes the previous page, and a new scroll position starts at the top.
    m_scrollArea->setWidget(content);
    // A QPointer, so it becomes null if the scroll area ever deletes this content.
    m_pageContent = content;
}

// Each call creates a fresh, unparented page widget. Some pages receive the whole window, and
// others receive only the model or the preferences.
QWidget *SettingsWindow::makePage(SettingsPage page)
{
    switch (page) {
    case SettingsPage::folders:
        return new FoldersPage(*this);
    case SettingsPage::fileTypes:
        return new FileTypesPage(m_model);
    case SettingsPage::search:
        return new SearchPage(*this);
    case SettingsPage::appearance:
        return new AppearancePage(m_preferences);
    case SettingsPage::storage:
        return new StoragePage(*this);
    case SettingsPage::advanced:
        return new AdvancedPage(*this);
    }
    return nullptr;
}

// Tests m_selectedPage, so nothing refreshes while no row is selected. Storage is measured
// synchronously. Search starts a non-invalidating status read that continues after this returns.
void SettingsWindow::refreshPage()
{
    if (m_selectedPage == SettingsPage::storage)
        measureDatabase();
    if (m_selectedPage == SettingsPage::search)
        runDetached(refreshEmbeddingStatus(false), "settings embedding status");
}

// When the message goes away, the old text stays in the label and only the banner's visibility
// changes.
void SettingsWindow::showMessage()
{
    const std::optional<QString> &message = m_state->maintenanceMessage();
    if (message)
        m_banner->setMessage(*message);
    m_banner->setVisible(message.has_value());
}

QCoro::Task<std::optional<QString>> SettingsWindow::chooseFolder(QString prompt, std::optional<QString> message)
{
    return m_folderChoice(this, std::move(prompt), std::move(message));
}

QCoro::Task<std::optional<QString>> SettingsWindow::chooseBackupFile()
{
    return m_backupChoice(this);
}

// For example, when db/index.sqlite3 does not exist, the result is the absolute path of db.
QString SettingsWindow::databaseRevealPath() const
{
    const QString database = m_model.store()->databaseURL();
    return QFileInfo::exists(database) ? database : QFileInfo(database).absolutePath();
}

// Runs on the calling thread and writes the result into the state, which emits only if the size
// changed.
void SettingsWindow::measureDatabase()
{
    m_state->setDatabaseFootprintBytes(SQLiteIndexStore::databaseFootprintBytes(m_model.store()->databaseURL()));
}

void SettingsWindow::requestMaintenance(SettingsMaintenanceAction action)
{
    // Stays set until the alert is answered or closed, so callers can see that an alert is open.
    m_pendingAction = action;
    auto *alert = new QMessageBox(QMessageBox::Warning, SettingsMaintenanceActions::title(action),
                                  SettingsMaintenanceActions::title(action), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("settings.maintenanceAlert"));
    alert->setInformativeText(SettingsMaintenanceActions::message(action));
    QPushButton *confirm =
        alert->addButton(SettingsMaintenanceActions::buttonTitle(action), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("settings.maintenanceAlert.confirm"));
    AdaptiveTextColor::attach(confirm, VeltoraColors::error);
    QPushButton *cancel = alert->addButton(QMessageBox::tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("settings.maintenanceAlert.cancel"));
    // Cancel is both the default and the escape button, so Return or Escape never confirms.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // Clears the pending action before starting the reset, so it is already empty while the reset
    // runs. Only the confirm button starts it.
    connect(alert, &QMessageBox::buttonClicked, this, [this, confirm, action](QAbstractButton *button) {
        m_pendingAction.reset();
        if (button == confirm)
            runDetached(runMaintenanceAction(action), "settings maintenance");
    });
    // Covers alerts closed without a button click. Resetting an already empty optional does
    // nothing.
    connect(alert, &QDialog::finished, this, [this] { m_pendingAction.reset(); });
    Sheet::present(alert);
}

QCoro::Task<void> SettingsWindow::runMaintenanceAction(SettingsMaintenanceAction action)
{
    // The reset belongs to the composition root, which outlives the window; the window's
    // state is written only while the window is there.
    QPointer<SettingsState> state = m_state;
    // Held in the coroutine frame, so code after a co_await never reads a member of a window that
    // may be gone.
    VeltoraAppModel &model = m_model;
    // Set before the first await, so the database actions are disabled for the whole run.
    state->setRunningMaintenance(true);
    try {
        switch (action) {
        case SettingsMaintenanceAction::resetKeepingLocations:
            co_await model.coordinator().resetDatabase(true);
            // Only the keep-locations reset schedules a fresh search here; the factory reset goes
            // through the model instead of the coordinator.
            model.search().scheduleSearch(QStringLiteral("database-reset"));
            break;
        case SettingsMaintenanceAction::factoryReset:
            co_await model.resetDatabase(false);
            break;
        }
    } catch (const std::exception &error) {
        if (state) {
            state->setMaintenanceMessage(SettingsMaintenanceActions::title(action) + tr(" failed: ")
                                         + errorDescription(error));
            state->setRunningMaintenance(false);
        }
        co_return;
    }
    if (!state)
        co_return;
    state->setMaintenanceMessage(SettingsMaintenanceActions::successMessage(action));
    // Re-measures after the reset, so the stored size is current even if the Storage page is not
    // refreshed.
    state->setDatabaseFootprintBytes(SQLiteIndexStore::databaseFootprintBytes(model.store()->databaseURL()));
    // Cleared last, so the message and the size are already in place when busyChanged fires.
    state->setRunningMaintenance(false);
}

QCoro::Task<void> SettingsWindow::refreshEmbeddingStatus(bool invalidating)
{
    QPointer<SettingsState> state = m_state;
    VeltoraAppModel &model = m_model;
    // invalidating chooses refreshEmbeddingProvider over reading the current identifier. The
    // identifier is written before the count, so each one arrives with its own
    // embeddingStatusChanged.
    std::optional<QString> identifier;
    if (invalidating)
        identifier = co_await model.refreshEmbeddingProvider();
    else
        identifier = co_await model.embeddingProviderIdentifier();
    // Checked after each await, because the window may have closed in the meantime.
    if (!state)
        co_return;
    state->setEmbeddingProviderIdentifier(identifier);

    qint64 count = 0;
    try {
        // The count is read in background work, with the store pointer captured by value. A thrown
        // error leaves the count at 0, and setting 0 still marks the status as loaded.
        auto counting = withBackgroundWork([store = model.store()] { return store->embeddingCount(); });
        count = co_await counting;
    } catch (const std::exception &) {
        count = 0;
    }
    if (state)
        state->setEmbeddingCacheCount(count);
}
