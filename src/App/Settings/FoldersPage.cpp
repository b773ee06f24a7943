/*
 * Builds the settings page of indexed folders: a list rebuilt from the index coordinator's roots,
 * an add button and a scan button. rebuild clears and refills the list when the model changes,
 * when the permission-recovery flag changes, or when the settings state's busy flag changes.
 * updateEnabled then disables the database actions while the state reports them disabled. The add,
 * repair and change buttons start coroutines through runDetached. Each coroutine re-checks the
 * settings state through a QPointer after every await, because the window may close while a dialog
 * or operation is pending. A folder move records the root's id in the settings state until it
 * ends, and that root's row shows "Changing…".
 */
#include "App/Settings/FoldersPage.h"

#include "App/Settings/MiddleElidedLabel.h"
#include "App/Settings/SettingsControls.h"
#include "App/Settings/SettingsState.h"
#include "App/Settings/SettingsWindow.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Views/ActionConfirmation.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/FilledButton.h"
#include "App/Views/DetachedTask.h"
#include "App/VeltoraColors.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/IndexRoot.h"
#include "Model/LocalizedDateText.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text, so folder names and paths are never read as markup; the parent must be non-null,
// because its font is the base.
QLabel *makeText(const QString &text, qreal points, QFont::Weight weight, const AdaptiveColor *color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ControlFonts::systemFont(parent->font(), points, weight));
    if (color)
        AdaptiveTextColor::attach(label, *color);
    return label;
}

QString lastPathComponent(const QString &path)
{
    return QFileInfo(path).fileName();
}

}

FoldersPage::FoldersPage(SettingsWindow &window, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
    , m_list(new QVBoxLayout)
{
    setObjectName(QStringLiteral("folders"));
    auto *card = new SettingsCard(tr("Indexed folders"), QStringLiteral("folder"), this);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    card->contentLayout()->addLayout(m_list);

    m_addFolder = new SettingsPrimaryButton(
        tr("Add Folder…"), VeltoraColors::accent(window.preferences()).resolved(window.palette()), card);
    m_addFolder->setObjectName(QStringLiteral("folders.addFolder"));
    // Adding a folder is a coroutine, started here and not awaited by the click handler.
    connect(m_addFolder, &QAbstractButton::clicked, this, [this] { runDetached(addFolder(), "settings add folder"); });

    m_scanNow = new QPushButton(tr("Scan Now"), card);
    m_scanNow->setObjectName(QStringLiteral("folders.scanNow"));
    m_scanNow->setToolTip(tr("Check selected folders for new or changed files."));
    connect(m_scanNow, &QPushButton::clicked, this, [this] {
        // Queues a scan rather than running one, and the message says so.
        m_window.model().coordinator().scheduleScan(QStringLiteral("settings"));
        m_window.state().setMaintenanceMessage(tr("Verification scan queued."));
    });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_addFolder);
    buttons->addStretch(1);
    buttons->addWidget(m_scanNow);
    card->contentLayout()->addLayout(buttons);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);

    const IndexCoordinator &coordinator = m_window.model().coordinator();
    // Any of these three signals rebuilds the whole list.
    connect(&m_window.model(), &VeltoraAppModel::changed, this, &FoldersPage::rebuild);
    connect(&coordinator, &IndexCoordinator::folderPermissionRecoveryNeededChanged, this, &FoldersPage::rebuild);
    connect(&m_window.state(), &SettingsState::busyChanged, this, &FoldersPage::rebuild);
    rebuild();
}

void FoldersPage::rebuild()
{
    // takeAt(0) returns null once the layout is empty, which ends the loop; items without a
    // widget, such as the spacing, are only deleted.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        // A row's own button may be what led here, so the row leaves the page now and goes later.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The pointers refer to the rows just removed; the new rows add their own.
    m_rowButtons.clear();

    const IndexCoordinator &coordinator = m_window.model().coordinator();
    // The repair block comes first, above the folder rows, and only while the coordinator needs
    // permissions recovered.
    if (coordinator.folderPermissionRecoveryNeeded()) {
        m_list->addWidget(makeRepairBlock());
        m_list->addWidget(new SettingsDivider(this));
        m_list->addSpacing(8);
    }
    // With no roots the page shows the empty state instead of rows.
    if (coordinator.roots().isEmpty()) {
        m_list->addWidget(makeEmptyState());
    } else {
        for (const IndexRoot &root : coordinator.roots()) {
            m_list->addWidget(makeRow(root));
            m_list->addWidget(new SettingsDivider(this));
        }
    }
    // Runs after every rebuild, so new buttons start in the right state.
    updateEnabled();
}

void FoldersPage::updateEnabled()
{
    const bool busy = m_window.state().isDatabaseActionsDisabled();
    m_addFolder->setEnabled(!busy);
    // Scanning also needs at least one root.
    m_scanNow->setEnabled(!busy && !m_window.model().coordinator().roots().isEmpty());
    // QPointer guards against a button that has already been destroyed.
    for (const QPointer<QPushButton> &button : std::as_const(m_rowButtons)) {
        if (button)
            button->setEnabled(!busy);
    }
}

QWidget *FoldersPage::makeRepairBlock()
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("folders.repair"));
    auto *title = makeText(tr("Folder permissions need repair"), 13, QFont::DemiBold, nullptr, block);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new SettingsSymbol(QStringLiteral("exclamationmark.triangle"), 14, VeltoraColors::warning, 0, block));
    heading->addWidget(title, 1);
    auto *detail = makeText(tr("Repair saved permissions, then use Add Folder to select each indexed folder again. "
                               "Your search data stays available."),
                            12, QFont::Normal, &VeltoraColors::textSecondary, block);
    detail->setWordWrap(true);
    auto *repair = new QPushButton(tr("Repair Permissions…"), block);
    repair->setObjectName(QStringLiteral("folders.repairPermissions"));
    // Listed with the row buttons so it is disabled whenever database actions are.
    m_rowButtons.append(repair);
    connect(repair, &QPushButton::clicked, this, [this] { runDetached(repairPermissions(), "settings repair"); });

    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(8);
    column->addLayout(heading);
    column->addWidget(detail);
    column->addWidget(repair, 0, Qt::AlignLeft);
    return block;
}

QWidget *FoldersPage::makeEmptyState()
{
    auto *empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("folders.empty"));
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(makeText(tr("Add your first folder"), 14, QFont::DemiBold, nullptr, empty));
    text->addWidget(makeText(tr("Its supported files will become searchable here."), 12, QFont::Normal,
                             &VeltoraColors::textSecondary, empty));
    auto *row = new QHBoxLayout(empty);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(12);
    row->addWidget(new SettingsSymbol(QStringLiteral("folder.badge.plus"), 26,
                                      VeltoraColors::accent(m_window.preferences()), 0, empty));
    row->addLayout(text, 1);
    return empty;
}

QWidget *FoldersPage::makeRow(const IndexRoot &root)
{
    // An entire-computer root shows a drive symbol, a fixed name and no Change button.
    const bool entireComputer = root.mode == IndexingMode::entireMac;
    const QString name = entireComputer ? tr("Entire Computer") : lastPathComponent(root.path);

    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("folders.row"));
    // The root's id is kept on the row widget as a property.
    row->setProperty("rootID", root.id);

    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    auto *nameLabel = makeText(name, 13, QFont::Medium, nullptr, row);
    nameLabel->setObjectName(QStringLiteral("folders.row.name"));
    text->addWidget(nameLabel);
    auto *path = new MiddleElidedLabel(root.path, row);
    path->setObjectName(QStringLiteral("folders.row.path"));
    path->setFont(ControlFonts::systemFont(font(), 11));
    AdaptiveTextColor::attach(path, VeltoraColors::textSecondary);
    text->addWidget(path);
    // The last-scan line appears only when the root has a last scan time.
    if (root.lastScanAt) {
        const QString scanned = LocalizedDateText::text(*root.lastScanAt, LocalizedDateText::DateStyle::medium,
                                                        LocalizedDateText::TimeStyle::hoursAndMinutes);
        auto *lastScan
            = makeText(tr("Last scan ") + scanned, 11, QFont::Normal, &VeltoraColors::textSecondary, row);
        lastScan->setObjectName(QStringLiteral("folders.row.lastScan"));
        text->addWidget(lastScan);
    }

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto *symbol = new SettingsSymbol(entireComputer ? QStringLiteral("internaldrive") : QStringLiteral("folder"), 16,
                                      VeltoraColors::accent(m_window.preferences()), 20, row);
    symbol->setObjectName(QStringLiteral("folders.row.symbol"));
    layout->addWidget(symbol);
    layout->addLayout(text, 1);
    layout->addSpacing(8);
    if (!entireComputer) {
        // The row of the root being moved shows "Changing…" instead of "Change…".
        const bool relocating = m_window.state().relocatingRootID() == root.id;
        auto *change = new QPushButton(relocating ? tr("Changing…") : tr("Change…"), row);
        change->setObjectName(QStringLiteral("folders.row.change"));
        change->setToolTip(tr("Choose this folder's new location while keeping its search data."));
        change->setAccessibleName(tr("Change location of ") + lastPathComponent(root.path));
        m_rowButtons.append(change);
        // root is copied into the lambda, so the task still has it after a rebuild destroys this
        // row.
        connect(change, &QPushButton::clicked, this, [this, root] { runDetached(changeFolder(root), "settings move"); });
        layout->addWidget(change, 0, Qt::AlignVCenter);
    }
    return row;
}

QCoro::Task<void> FoldersPage::addFolder()
{
    IndexCoordinator &coordinator = m_window.model().coordinator();
    const std::optional<QString> folder = co_await m_window.chooseFolder(tr("Index Folder"), std::nullopt);
    // No folder chosen means nothing is added.
    if (!folder)
        co_return;
    // The new root is indexed as a folder, not as the entire computer.
    co_await coordinator.addRoot(*folder, IndexingMode::folder);
}

QCoro::Task<void> FoldersPage::repairPermissions()
{
    // Guards every later use: the settings state may be gone once the confirmation returns.
    QPointer<SettingsState> state = &m_window.state();
    IndexCoordinator &coordinator = m_window.model().coordinator();
    const bool confirmed = co_await ActionConfirmation::confirm(
        &m_window, tr("Repair saved folder permissions?"),
        tr("Marovi will preserve a copy of the damaged permission file and create a new one. Your documents and "
           "search index are kept. Select each indexed folder again with Add Folder to resume indexing."),
        tr("Repair Permissions"));
    // Declining, or a state that no longer exists, ends the task without repairing.
    if (!confirmed || !state)
        co_return;
    try {
        coordinator.repairFolderPermissions();
        state->setMaintenanceMessage(tr("Permissions repaired. Use Add Folder to select each indexed folder again."));
    } catch (const std::exception &error) {
        // A failure is reported in the maintenance message rather than thrown out of the task.
        state->setMaintenanceMessage(tr("Could not repair folder permissions: ") + errorDescription(error));
    }
}

// root is taken by value, so the coroutine keeps its own copy across awaits.
QCoro::Task<void> FoldersPage::changeFolder(IndexRoot root)
{
    QPointer<SettingsState> state = &m_window.state();
    // No dialog is shown while database actions are disabled.
    if (state->isDatabaseActionsDisabled())
        co_return;
    VeltoraAppModel &model = m_window.model();
    const QString message = tr("Choose the current location of “") + lastPathComponent(root.path)
        + tr("”. Marovi will keep its existing search data.");
    const std::optional<QString> folder = co_await m_window.chooseFolder(tr("Change Folder"), message);
    // The dialog is modal, but the window may have closed meanwhile, or a move begun elsewhere.
    if (!folder || !state || state->isDatabaseActionsDisabled())
        co_return;
    // Marks this root as moving before the await, so its row can show it.
    state->setRelocatingRootID(root.id);
    try {
        co_await model.coordinator().relocateRoot(root, *folder);
        if (state) {
            // The move can change the database's size on disk, so the footprint is measured again.
            state->setDatabaseFootprintBytes(SQLiteIndexStore::databaseFootprintBytes(model.store()->databaseURL()));
            state->setMaintenanceMessage(tr("Folder location updated to ") + *folder
                                         + tr(". Existing search data was preserved."));
        }
    } catch (const std::exception &error) {
        // Errors are reported as a message, not thrown out of the task.
        if (state)
            state->setMaintenanceMessage(tr("Could not change folder: ") + errorDescription(error));
    }
    // Reached after a success and after a caught error alike, so the moving mark is cleared
    // whenever the state still exists.
    if (state)
        state->setRelocatingRootID(std::nullopt);
}
