/*
 * Builds the storage settings page as one column of three cards: the database's size with its file
 * actions and compaction, a card for cached mail, and index maintenance with a folded recovery
 * panel. The constructor connects four change signals from the model and the settings state to
 * showState, which sets every label, visibility and enabled flag again from scratch, so it gives
 * the same result however often and in whatever order it runs. Buttons hand coroutines to
 * runDetached. Each coroutine guards the window with a QPointer across its awaits and reports
 * through the state's maintenance message; reset and factory reset go to the window instead.
 */
#include "App/Settings/StoragePage.h"

#include "App/Settings/SettingsControls.h"
#include "App/Settings/SettingsState.h"
#include "App/Settings/SettingsWindow.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Views/ActionConfirmation.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/DisclosureButton.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FileActions.h"
#include "App/Views/Status/ActivitySpinner.h"
#include "App/VeltoraColors.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/WithBackgroundWork.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The system's red, for the one action that erases everything.
const AdaptiveColor systemRed {QColor::fromRgbF(1.0f, 0.23f, 0.19f), QColor::fromRgbF(1.0f, 0.27f, 0.23f)};

// Uses the same "StoragePage" context that tr uses for this class, so a string is translated alike
// whether a widget or a coroutine builds it.
QString translate(const char *text)
{
    return QCoreApplication::translate("StoragePage", text);
}

}

QString StoragePage::formattedSize(qint64 bytes)
{
    // SI units divide by 1000 and keep one decimal, in the default (system) locale: 987,654,321
    // bytes gives "987.7 MB" in English.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString StoragePage::indexSummary(qint64 documents, qint64 folders)
{
    const QLocale locale;
    // Each count goes through the locale for its group separators; the joining words are
    // translated on their own.
    return locale.toString(documents) + tr(" files · ") + locale.toString(folders) + tr(" folders");
}

StoragePage::StoragePage(SettingsWindow &window, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("storage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The cards are built before any signal is connected, because showState reads the label and
    // button pointers that the make functions set.
    column->addWidget(makeDatabaseCard());
    column->addWidget(makeMailCard());
    column->addWidget(makeMaintenanceCard());

    // All four signals lead to the same full refresh; the page keeps nothing from their arguments.
    connect(&window.model(), &VeltoraAppModel::changed, this, &StoragePage::showState);
    connect(&window.model(), &VeltoraAppModel::cachedMailCountChanged, this, &StoragePage::showState);
    connect(&window.state(), &SettingsState::busyChanged, this, &StoragePage::showState);
    connect(&window.state(), &SettingsState::databaseFootprintBytesChanged, this, &StoragePage::showState);
    // The signals fire only on later changes, so one direct call fills the page before it is first
    // shown.
    showState();
}

SettingsCard *StoragePage::makeDatabaseCard()
{
    auto *card = new SettingsCard(tr("Local database"), QStringLiteral("internaldrive"), this);

    m_size = new QLabel(card);
    m_size->setObjectName(QStringLiteral("storage.size"));
    m_size->setFont(ControlFonts::systemFont(font(), 26, QFont::DemiBold));
    m_summary = makeSettingsNote(QString(), card);
    m_summary->setWordWrap(false);
    m_summary->setObjectName(QStringLiteral("storage.summary"));
    m_spinner = new ActivitySpinner(VeltoraColors::textSecondary, 14, card);
    m_spinner->setObjectName(QStringLiteral("storage.spinner"));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(20);
    // Baseline alignment puts the large 26-point size and the smaller summary on one line of text.
    sizeRow->addWidget(m_size, 0, Qt::AlignBaseline);
    sizeRow->addWidget(m_summary, 0, Qt::AlignBaseline);
    sizeRow->addStretch(1);
    // The spinner sits at the far right after the stretch; showState shows it only while
    // maintenance runs.
    sizeRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(sizeRow);

    auto *reveal = new QPushButton(tr("Show in File Manager"), card);
    reveal->setObjectName(QStringLiteral("storage.reveal"));
    reveal->setToolTip(m_window.model().store()->databaseURL());
    connect(reveal, &QPushButton::clicked, this,
            [this] { FileActions::desktop().reveal(m_window.databaseRevealPath()); });
    m_export = new QPushButton(tr("Export Backup…"), card);
    m_export->setObjectName(QStringLiteral("storage.export"));
    // The click only hands the coroutine and a label to runDetached; the coroutine chooses the
    // file, exports and posts the message.
    connect(m_export, &QPushButton::clicked, this, [this] { runDetached(exportBackup(), "settings export"); });
    auto *refresh = new QToolButton(card);
    refresh->setObjectName(QStringLiteral("storage.refresh"));
    refresh->setAccessibleName(tr("Refresh database size"));
    refresh->setToolTip(tr("Refresh database size"));
    // The symbolic theme icon is tried first, the plain one as its fallback.
    refresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh-symbolic"),
                                      QIcon::fromTheme(QStringLiteral("view-refresh"))));
    refresh->setText(QStringLiteral("↻"));
    // If the theme has neither icon, the button shows the ↻ text in place of an empty face.
    refresh->setToolButtonStyle(refresh->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    refresh->setAutoRaise(true);
    // Refresh only asks the window to measure again; the new size reaches the label through
    // databaseFootprintBytesChanged and showState.
    connect(refresh, &QToolButton::clicked, this, [this] { m_window.measureDatabase(); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(reveal);
    buttons->addWidget(m_export);
    buttons->addStretch(1);
    buttons->addWidget(refresh);
    card->contentLayout()->addLayout(buttons);
    card->contentLayout()->addWidget(new SettingsDivider(card));

    m_compact = new SettingsActionRow(tr("Compact database"),
                                      tr("Reclaim unused space. Your search results stay intact."), tr("Compact"),
                                      VeltoraColors::accent(m_window.preferences()), false, card);
    m_compact->setObjectName(QStringLiteral("storage.compact"));
    connect(m_compact, &SettingsActionRow::triggered, this, [this] { runDetached(compactDatabase(), "settings compact"); });
    card->contentLayout()->addWidget(m_compact);
    // showState shows this note exactly while indexing runs, which is also when the Compact button
    // is disabled.
    m_compactHint = makeSettingsNote(tr("Compacting is available when indexing finishes."), card);
    m_compactHint->setObjectName(QStringLiteral("storage.compactHint"));
    card->contentLayout()->addWidget(m_compactHint);
    return card;
}

SettingsCard *StoragePage::makeMailCard()
{
    // Kept as a member because showState hides the whole card once no cached mail is left.
    m_mailCard = new SettingsCard(tr("Previously indexed mail"), QStringLiteral("envelope"), this);
    m_mailCard->setObjectName(QStringLiteral("storage.mail"));
    m_mailText = makeSettingsNote(QString(), m_mailCard);
    m_mailText->setObjectName(QStringLiteral("storage.mail.text"));
    m_mailCard->contentLayout()->addWidget(m_mailText);
    m_removeMail = new QPushButton(tr("Remove Cached Mail…"), m_mailCard);
    m_removeMail->setObjectName(QStringLiteral("storage.removeMail"));
    connect(m_removeMail, &QPushButton::clicked, this, [this] { runDetached(removeCachedMail(), "settings mail"); });
    m_mailCard->contentLayout()->addWidget(m_removeMail, 0, Qt::AlignLeft);
    return m_mailCard;
}

SettingsCard *StoragePage::makeMaintenanceCard()
{
    auto *card = new SettingsCard(tr("Index maintenance"), QStringLiteral("arrow.triangle.2.circlepath"), this);
    const AdaptiveColor accent = VeltoraColors::accent(m_window.preferences());
    m_rebuild = new SettingsActionRow(
        tr("Rebuild search index"),
        tr("Read your selected folders again. Keep unavailable files and ignored-file choices."), tr("Rebuild…"),
        accent, false, card);
    m_rebuild->setObjectName(QStringLiteral("storage.rebuild"));
    connect(m_rebuild, &SettingsActionRow::triggered, this, [this] { runDetached(rebuild(), "settings rebuild"); });
    card->contentLayout()->addWidget(m_rebuild);
    card->contentLayout()->addWidget(new SettingsDivider(card));

    m_disclosure = new DisclosureButton(tr("Reset and recovery"), card);
    m_disclosure->setObjectName(QStringLiteral("storage.recoveryDisclosure"));
    card->contentLayout()->addWidget(m_disclosure, 0, Qt::AlignLeft);

    // The recovery panel holds recover, reset and factory reset. It starts hidden, and only the
    // disclosure button shows it.
    m_recovery = new QWidget(card);
    m_recovery->setObjectName(QStringLiteral("storage.recovery"));
    auto *rows = new QVBoxLayout(m_recovery);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    m_recover = new SettingsActionRow(tr("Recover a damaged database"),
                                      tr("Preserve the old database, then recreate the index on the next launch."),
                                      tr("Recover…"), VeltoraColors::warning, true, m_recovery);
    m_recover->setObjectName(QStringLiteral("storage.recover"));
    connect(m_recover, &SettingsActionRow::triggered, this, [this] { runDetached(recover(), "settings recover"); });
    m_reset = new SettingsActionRow(tr("Reset search data"),
                                    tr("Clear indexed file content and rebuild using your saved folders."),
                                    tr("Reset…"), VeltoraColors::warning, true, m_recovery);
    m_reset->setObjectName(QStringLiteral("storage.reset"));
    // Reset and factory reset are not carried out here; the window receives the chosen action.
    connect(m_reset, &SettingsActionRow::triggered, this,
            [this] { m_window.requestMaintenance(SettingsMaintenanceAction::resetKeepingLocations); });
    m_erase = new SettingsActionRow(
        tr("Factory reset"),
        tr("Remove the local index, cached mail, history, saved searches, and selected folders."), tr("Erase All…"),
        systemRed, true, m_recovery);
    m_erase->setObjectName(QStringLiteral("storage.erase"));
    connect(m_erase, &SettingsActionRow::triggered, this,
            [this] { m_window.requestMaintenance(SettingsMaintenanceAction::factoryReset); });
    rows->addWidget(m_recover);
    rows->addWidget(new SettingsDivider(m_recovery));
    rows->addWidget(m_reset);
    rows->addWidget(new SettingsDivider(m_recovery));
    rows->addWidget(m_erase);
    m_recovery->setVisible(false);
    card->contentLayout()->addWidget(m_recovery);
    // One handler flips the arrow and the panel's visibility together, so they always agree; a
    // hidden panel takes no space in the card's layout.
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool open) {
        m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_recovery->setVisible(open);
    });
    return card;
}

// Sets every changing part of the page from the window's state, the model and its coordinator,
// reading them fresh on each call.
void StoragePage::showState()
{
    const SettingsState &state = m_window.state();
    const VeltoraAppModel &model = m_window.model();
    const IndexCoordinator &coordinator = model.coordinator();
    const bool running = state.isRunningMaintenance();
    const bool databaseActionsDisabled = state.isDatabaseActionsDisabled();
    const bool indexing = coordinator.health().isIndexing;
    const bool noFolders = coordinator.roots().isEmpty();

    m_size->setText(formattedSize(state.databaseFootprintBytes()));
    m_summary->setText(indexSummary(coordinator.health().indexedDocumentCount, coordinator.roots().size()));
    // The spinner, Export and Remove Cached Mail follow only the running flag; every database
    // action follows isDatabaseActionsDisabled as well.
    m_spinner->setVisible(running);
    m_export->setEnabled(!running);
    // Compacting also waits for indexing: with database actions allowed but indexing under way,
    // the button is disabled and the hint shows.
    m_compact->button()->setEnabled(!databaseActionsDisabled && !indexing);
    m_compactHint->setVisible(indexing);

    // The mail card shows only while at least one cached message remains; its text is rebuilt even
    // while hidden, so it is current when the card reappears.
    m_mailCard->setVisible(model.cachedMailCount() >= 1);
    m_mailText->setText(tr("Mail connections have been removed. ") + QLocale().toString(model.cachedMailCount())
                        + tr(" previously downloaded messages remain searchable on this computer. No new mail is "
                             "downloaded."));
    m_removeMail->setEnabled(!running);

    // Rebuild and reset also need at least one folder: with no roots both are disabled, while
    // recover and erase stay available.
    m_rebuild->button()->setEnabled(!databaseActionsDisabled && !noFolders);
    m_recover->button()->setEnabled(!databaseActionsDisabled);
    m_reset->button()->setEnabled(!databaseActionsDisabled && !noFolders);
    m_erase->button()->setEnabled(!databaseActionsDisabled);
}

// Asks the window for a destination, runs the export through withBackgroundWork, and posts a
// confirmation or the error text as the maintenance message.
QCoro::Task<void> StoragePage::exportBackup()
{
    // The window may be gone when an await resumes; the QPointer is then null, and window is used
    // only after a check.
    QPointer<SettingsWindow> window = &m_window;
    const std::optional<QString> destination = co_await m_window.chooseBackupFile();
    // An empty destination ends the task with nothing exported and no message posted.
    if (!destination || !window)
        co_return;
    // The store's shared_ptr is copied here and again into the work lambda, so the store stays
    // alive for the whole export; the path is copied in too.
    const std::shared_ptr<SQLiteIndexStore> store = window->model().store();
    std::optional<QString> message;
    try {
        auto exporting = withBackgroundWork([store, path = *destination] { store->exportBackup(path); });
        co_await exporting;
        message = translate("Database backup saved. It contains private indexed text; keep it secure.");
    } catch (const std::exception &error) {
        message = errorDescription(error);
    }
    // Checked again because the window can close while the export runs.
    if (window)
        window->state().setMaintenanceMessage(message);
}

// Marks maintenance as running, awaits the coordinator's compaction, then posts the outcome and
// clears the running flag.
QCoro::Task<void> StoragePage::compactDatabase()
{
    QPointer<SettingsWindow> window = &m_window;
    IndexCoordinator &coordinator = m_window.model().coordinator();
    // Set before the await, so for the whole compaction showState shows the spinner and disables
    // Export and mail removal.
    m_window.state().setRunningMaintenance(true);
    std::optional<QString> failure;
    try {
        co_await coordinator.compactDatabase();
    } catch (const std::exception &error) {
        // The catch only records the error; the window check and the banner come after the try, so
        // both outcomes leave through one path.
        failure = translate("Database compact failed: ") + errorDescription(error);
    }
    // With the window gone, nothing is posted and the remaining steps are skipped.
    if (!window)
        co_return;
    if (failure) {
        window->state().setMaintenanceMessage(failure);
    } else {
        // A successful compaction is followed by a fresh measurement, so the size label shows the
        // reclaimed space.
        window->measureDatabase();
        window->state().setMaintenanceMessage(translate("Database compacted successfully."));
    }
    // Cleared on both outcomes, success and failure alike.
    window->state().setRunningMaintenance(false);
}

// Confirms first, then awaits the model's removal and posts either success or the error text.
QCoro::Task<void> StoragePage::removeCachedMail()
{
    QPointer<SettingsWindow> window = &m_window;
    VeltoraAppModel &model = m_window.model();
    const bool confirmed = co_await ActionConfirmation::confirm(
        &m_window, translate("Remove previously indexed mail?"),
        translate("This removes the local mail index and old account records. Your files and remote mailbox are "
                  "unchanged."),
        translate("Remove"));
    // A declined confirmation, or a window closed while the question was open, ends the task
    // silently.
    if (!confirmed || !window)
        co_return;
    std::optional<QString> message;
    try {
        co_await model.removeCachedMail();
        message = translate("Cached mail removed.");
    } catch (const std::exception &error) {
        message = errorDescription(error);
    }
    if (window)
        window->state().setMaintenanceMessage(message);
}

// Confirms, asks the coordinator to rebuild, and from the coordinator's state right after that
// call posts either that a rebuild started or why it was skipped.
QCoro::Task<void> StoragePage::rebuild()
{
    QPointer<SettingsWindow> window = &m_window;
    IndexCoordinator &coordinator = m_window.model().coordinator();
    const bool confirmed = co_await ActionConfirmation::confirm(
        &m_window, translate("Rebuild search index?"),
        translate("Marovi will re-extract your selected folders. Unavailable files and ignored-file choices are "
                  "retained."),
        translate("Rebuild"));
    if (!confirmed || !window)
        co_return;
    // A rebuild that starts begins a new scan generation; one the coordinator skips leaves
    // it as it was, and the banner then says why instead of claiming a rebuild.
    const quint64 generation = coordinator.scanGeneration();
    // rebuildIndex is not awaited, and no await follows the window check, so the generation
    // comparison and the use of window below see the state as it is right after the call.
    coordinator.rebuildIndex();
    QString message;
    // The reasons are tested in a fixed order and the first that holds is reported: with no
    // folders and indexing paused, the banner names the missing folders.
    if (coordinator.scanGeneration() != generation)
        message = translate("Rebuild started. Marovi is recreating the search index.");
    else if (coordinator.roots().isEmpty())
        message = translate("Rebuild skipped because no folders are configured.");
    else if (coordinator.isPaused())
        message = translate("Rebuild skipped because indexing is paused. Resume indexing, then rebuild again.");
    else if (coordinator.folderPermissionRecoveryNeeded())
        message = translate("Rebuild skipped because folder permissions need repair. Use Settings > Folders > "
                            "Repair Permissions first.");
    else
        message = translate("Rebuild skipped: Wait for the current index maintenance operation to finish.");
    window->state().setMaintenanceMessage(message);
}

// Confirms, awaits the model's preparation of a new index file, and asks the window to quit only
// after that preparation succeeds.
QCoro::Task<void> StoragePage::recover()
{
    QPointer<SettingsWindow> window = &m_window;
    VeltoraAppModel &model = m_window.model();
    const bool confirmed = co_await ActionConfirmation::confirm(
        &m_window, translate("Rebuild the index file and quit?"),
        translate("The old database will be preserved. On your next launch, Marovi will create a new index and "
                  "reindex reachable folders. Previously cached mail stays in the preserved database backup; this "
                  "version cannot download it again."),
        translate("Prepare and Quit"));
    if (!confirmed || !window)
        co_return;
    try {
        co_await model.prepareIndexFileRebuild();
    } catch (const std::exception &error) {
        // On failure the error is posted and the task returns before requestQuit, so the
        // application keeps running.
        if (window)
            window->state().setMaintenanceMessage(errorDescription(error));
        co_return;
    }
    if (window)
        window->requestQuit();
}
