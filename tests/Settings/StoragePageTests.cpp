/*
 * Drives the storage settings page through the shared settings fixture. Each test shows the page,
 * changes the fixture's state, coordinator or files on disk, and then reads back which buttons are
 * enabled, the label texts, the banner and the files the page writes. A confirmation is answered
 * by finding the open message box by name and clicking its action or cancel button, so a row's
 * button must be clicked before answerConfirmation is called. Tests that need fixed number
 * formatting set US English as the default locale and restore the system locale before they
 * return.
 */
#include "SettingsFixture.h"

#include "App/Settings/SettingsControls.h"
#include "App/Settings/StoragePage.h"
#include "App/Views/ActionConfirmation.h"
#include "Model/MailAccount.h"
#include "Model/MailMessage.h"
#include "Store/MailRowWriter.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <array>

namespace {

// Adds name-based lookups for the page's buttons and a helper that answers the confirmation alert
// on top of SettingsFixture.
class StoragePageTest : public SettingsFixture {
protected:
    // The page's widgets are looked up by object name, so most tests call this before any lookup.
    void showPage() { window().selectPage(SettingsPage::storage); }

    // An action row wraps its button, so the row is found by name and its button is returned.
    // Plain buttons such as export and reveal go through button() instead.
    QPushButton *rowButton(const char *row) const
    {
        return find<SettingsActionRow>(QString::fromLatin1(row))->button();
    }
    QPushButton *button(const char *name) const { return find<QPushButton>(QString::fromLatin1(name)); }

    // Chooses the confirmation's action (or cancels it) once it is open.
    bool answerConfirmation(bool confirm)
    {
        QMessageBox *alert = nullptr;
        // The alert opens after the click has been handled, so the lambda polls until a
        // QMessageBox named confirmation exists under the window and keeps it in alert. On a
        // timeout this returns false, which the caller's ASSERT turns into a stop.
        if (!waitUntil([&] { return (alert = m_window->findChild<QMessageBox *>(QStringLiteral("confirmation"))); }))
            return false;
        // The button is chosen by the object names that ActionConfirmation publishes for its
        // action and cancel buttons.
        alert->findChild<QPushButton *>(QLatin1String(confirm ? ActionConfirmation::actionButtonName
                                                              : ActionConfirmation::cancelButtonName))
            ->click();
        return true;
    }
};

} // namespace

// Under US English, zero stays in bytes, 1,234,567 bytes shows one decimal as 1.2 MB, and 12345
// gets a group separator. The plural word is kept even for a single folder.
TEST(StoragePageTextTest, SizesAndSummariesUseTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(StoragePage::formattedSize(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(StoragePage::formattedSize(1'234'567), QStringLiteral("1.2 MB"));
    EXPECT_EQ(StoragePage::indexSummary(12'345, 1), QStringLiteral("12,345 files · 1 folders"));
    QLocale::setDefault(QLocale::system());
}

// The four cases run in order and build on one another: first with no stored folder, then with
// one, then with maintenance running, then with a root being moved. In the enabled array, for
// example, having no folder turns off only rebuild and reset.
TEST_F(StoragePageTest, TheButtonsFollowTheFoldersTheIndexingAndTheBusyFlags)
{
    showPage();
    // Opens the recovery section before its rows' buttons are read.
    window().findChild<QToolButton *>(QStringLiteral("storage.recoveryDisclosure"))->click();
    const struct {
        const char *name;
        bool folder;
        bool running;
        bool relocating;
        // Export, compact, rebuild, recover, reset, erase.
        std::array<bool, 6> enabled;
    } cases[] = {
        {"no folder", false, false, false, {true, true, false, true, false, true}},
        {"a folder", true, false, false, {true, true, true, true, true, true}},
        {"maintenance", true, true, false, {false, false, false, false, false, false}},
        {"moving a folder", true, false, true, {true, false, false, false, false, false}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A folder is stored only once, on the first case that asks for one. Later cases keep it.
        if (testCase.folder && coordinator().roots().isEmpty())
            storeRoot(makeFolder(QStringLiteral("Letters")));
        // Storing a root can start a scan, so each case waits until none is running or queued
        // before it sets the flags.
        ASSERT_TRUE(waitUntil([&] { return !coordinator().hasScanTask() && !coordinator().queuedFullScanReason(); }));
        state().setRunningMaintenance(testCase.running);
        // A new random identifier marks some root as relocating. Only whether one is set matters
        // to the page here.
        state().setRelocatingRootID(testCase.relocating ? std::optional(QUuid::createUuid()) : std::nullopt);
        // The buttons update after the state changes, so the test waits for the rebuild button to
        // reach its expected value before it reads all six.
        ASSERT_TRUE(waitUntil([&] { return rowButton("storage.rebuild")->isEnabled() == testCase.enabled[2]; }));
        const std::array<bool, 6> enabled {button("storage.export")->isEnabled(),
                                           rowButton("storage.compact")->isEnabled(),
                                           rowButton("storage.rebuild")->isEnabled(),
                                           rowButton("storage.recover")->isEnabled(),
                                           rowButton("storage.reset")->isEnabled(),
                                           rowButton("storage.erase")->isEnabled()};
        EXPECT_EQ(enabled, testCase.enabled);
        // The spinner is visible exactly while maintenance runs, whatever the folder and
        // relocation flags are.
        EXPECT_EQ(find<QWidget>(QStringLiteral("storage.spinner"))->isVisibleTo(&window()), testCase.running);
        EXPECT_TRUE(button("storage.reveal")->isEnabled());
    }
    // Clears the busy flags that the last two cases left set.
    state().setRunningMaintenance(false);
    state().setRelocatingRootID(std::nullopt);
}

// Opened by a click, the recovery part's title stays a flat row: nothing but its chevron and
// its text is drawn, as when it is closed, and no focus ring.
TEST_F(StoragePageTest, TheOpenedDisclosureStaysFlat)
{
    showPage();
    // Waits for an active window so the button is drawn as it is in use before either image is
    // grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    auto *disclosure = window().findChild<QToolButton *>(QStringLiteral("storage.recoveryDisclosure"));
    // Focus is cleared so the closed image has no focus ring. If the click gives the button a
    // ring, the comparison catches it.
    disclosure->clearFocus();
    const QImage closed = disclosure->grab().toImage();
    QTest::mouseClick(disclosure, Qt::LeftButton);
    ASSERT_TRUE(disclosure->isChecked());
    const QImage open = disclosure->grab().toImage();
    // The grabbed images are in device pixels, so each logical point is scaled by the ratio before
    // it is sampled.
    const qreal ratio = closed.devicePixelRatio();
    // Samples the top-left corner, the middle of the right edge and the bottom-right corner, away
    // from the chevron and the text, where a frame or a ring would change the colour.
    for (const QPoint point : {QPoint(1, 1), QPoint(disclosure->width() - 2, disclosure->height() / 2),
                               QPoint(disclosure->width() - 2, disclosure->height() - 2)})
        EXPECT_EQ(open.pixelColor(point * ratio), closed.pixelColor(point * ratio)) << point.x() << ',' << point.y();
}

TEST_F(StoragePageTest, TheSizeIsMeasuredAndTheMailCardShowsOnlyWhileMailIsCached)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    showPage();
    // With no mail cached, the mail card is hidden.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("storage.mail"))->isVisibleTo(&window()));
    EXPECT_EQ(find<QLabel>(QStringLiteral("storage.size"))->text(),
              StoragePage::formattedSize(SQLiteIndexStore::databaseFootprintBytes(databasePath())));
    EXPECT_EQ(find<QLabel>(QStringLiteral("storage.summary"))->text(), QStringLiteral("0 files · 0 folders"));
    EXPECT_EQ(button("storage.reveal")->toolTip(), databasePath());
    EXPECT_EQ(window().databaseRevealPath(), databasePath());
    // Without a database file the file manager shows the folder meant to hold it.
    const QString aside = databasePath() + QStringLiteral(".aside");
    // Moves the database aside so the reveal path falls back to its folder, then moves it back so
    // later steps find the file.
    ASSERT_TRUE(QFile::rename(databasePath(), aside));
    EXPECT_EQ(window().databaseRevealPath(), QFileInfo(databasePath()).absolutePath());
    ASSERT_TRUE(QFile::rename(aside, databasePath()));
    QLocale::setDefault(QLocale::system());
}

TEST_F(StoragePageTest, ExportWritesANewBackupAndNeverReplacesAFile)
{
    showPage();
    std::optional<QString> destination;
    // Replaces the file dialog with a coroutine that returns whatever destination holds when it
    // runs, so each export sees the test's latest choice.
    window().setBackupChoice([&](QWidget *) -> QCoro::Task<std::optional<QString>> {
        const std::optional<QString> chosen = destination;
        co_return chosen;
    });

    // With no destination chosen, export writes nothing and posts no banner.
    awaitInEventLoop(find<StoragePage>(QStringLiteral("storage"))->exportBackup());
    EXPECT_TRUE(bannerText().isEmpty());

    destination = m_home + QStringLiteral("/Marovi-backup.sqlite3");
    button("storage.export")->click();
    ASSERT_TRUE(waitUntil([&] { return !bannerText().isEmpty(); }));
    EXPECT_EQ(bannerText(), QStringLiteral("Database backup saved. It contains private indexed text; keep it secure."));
    EXPECT_TRUE(QFile::exists(*destination));

    QFile existing(m_home + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    destination = existing.fileName();
    // Clears the earlier success message so the wait below sees only the new banner.
    state().setMaintenanceMessage(std::nullopt);
    button("storage.export")->click();
    ASSERT_TRUE(waitUntil([&] { return !bannerText().isEmpty(); }));
    EXPECT_EQ(bannerText(), QStringLiteral("Choose a new backup file"));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The existing file still holds its text, so export refused it instead of overwriting it.
    EXPECT_EQ(existing.readAll(), QByteArray("keep me"));
}

TEST_F(StoragePageTest, CompactionReportsItsOutcomeAndClearsTheBusyFlag)
{
    showPage();
    // A footprint of 1 works as a marker: a successful compaction replaces it with the measured
    // size, and a failure leaves it at 1.
    state().setDatabaseFootprintBytes(1);
    awaitInEventLoop(find<StoragePage>(QStringLiteral("storage"))->compactDatabase());
    EXPECT_FALSE(state().isRunningMaintenance());
    // The volume of a test folder may lack the room compaction asks for; either way the
    // outcome is one banner sentence and the size is measured only after a success.
    if (bannerText() == QStringLiteral("Database compacted successfully.")) {
        EXPECT_EQ(state().databaseFootprintBytes(), SQLiteIndexStore::databaseFootprintBytes(databasePath()));
    } else {
        EXPECT_TRUE(bannerText().startsWith(QStringLiteral("Database compact failed: "))) << bannerText().toStdString();
        EXPECT_EQ(state().databaseFootprintBytes(), 1);
    }

    // A compaction while a reset holds the coordinator is refused with its sentence.
    state().setDatabaseFootprintBytes(1);
    // The reset task is started but not yet awaited, so it holds the coordinator while the
    // compaction is tried. Awaiting it afterwards lets it finish before the busy flag is checked.
    auto reset = window().runMaintenanceAction(SettingsMaintenanceAction::resetKeepingLocations);
    awaitInEventLoop(find<StoragePage>(QStringLiteral("storage"))->compactDatabase());
    EXPECT_EQ(bannerText(), QStringLiteral("Database compact failed: Database maintenance is already in progress"));
    awaitInEventLoop(std::move(reset));
    EXPECT_FALSE(state().isRunningMaintenance());
}

TEST_F(StoragePageTest, ARebuildSaysWhetherItStarted)
{
    storeRoot(makeFolder(QStringLiteral("Briefs")));
    showPage();
    const struct {
        const char *name;
        bool paused;
        const char *banner;
    } cases[] = {
        {"running", false, "Rebuild started. Marovi is recreating the search index."},
        {"paused", true, "Rebuild skipped because indexing is paused. Resume indexing, then rebuild again."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts with no scan running or queued, so only the pause flag decides the
        // rebuild's outcome.
        ASSERT_TRUE(waitUntil([&] { return !coordinator().hasScanTask() && !coordinator().queuedFullScanReason(); }));
        coordinator().setPaused(testCase.paused);
        // The banner is cleared so the wait below sees only this case's message.
        state().setMaintenanceMessage(std::nullopt);
        rowButton("storage.rebuild")->click();
        ASSERT_TRUE(answerConfirmation(true));
        ASSERT_TRUE(waitUntil([&] { return !bannerText().isEmpty(); }));
        EXPECT_EQ(bannerText(), QString::fromUtf8(testCase.banner));
    }
    coordinator().setPaused(false);

    state().setMaintenanceMessage(std::nullopt);
    rowButton("storage.rebuild")->click();
    ASSERT_TRUE(answerConfirmation(false));
    // Lets any queued work from the cancelled confirmation run before checking that no banner
    // appeared.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bannerText().isEmpty());
}

TEST_F(StoragePageTest, RecoveryWritesItsRequestAndQuitsOrSaysWhyNot)
{
    storeRoot(makeFolder(QStringLiteral("Archive")));
    showPage();
    int quits = 0;
    // Counts quit requests instead of quitting, so the test can see whether the application would
    // have closed.
    window().setQuitRequest([&] { ++quits; });
    window().findChild<QToolButton *>(QStringLiteral("storage.recoveryDisclosure"))->click();

    rowButton("storage.recover")->click();
    ASSERT_TRUE(answerConfirmation(true));
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }));
    // The request is written as a file beside the database.
    EXPECT_TRUE(QFile::exists(databasePath() + QStringLiteral(".rebuild-request.json")));
    EXPECT_TRUE(bannerText().isEmpty());

    // A request that cannot be written leaves the application running and says why.
    QFile::remove(databasePath() + QStringLiteral(".rebuild-request.json"));
    // A directory, with a child inside it, sits where the request file goes, so writing the
    // request fails.
    QDir().mkpath(databasePath() + QStringLiteral(".rebuild-request.json/blocked"));
    rowButton("storage.recover")->click();
    ASSERT_TRUE(answerConfirmation(true));
    ASSERT_TRUE(waitUntil([&] { return !bannerText().isEmpty(); }));
    // The failed write posts a banner and does not ask to quit a second time.
    EXPECT_EQ(quits, 1);
}

TEST_F(StoragePageTest, TheResetRowsAskTheWindowsAlert)
{
    storeRoot(makeFolder(QStringLiteral("Drafts")));
    showPage();
    window().findChild<QToolButton *>(QStringLiteral("storage.recoveryDisclosure"))->click();
    const struct {
        const char *row;
        SettingsMaintenanceAction action;
    } cases[] = {
        {"storage.reset", SettingsMaintenanceAction::resetKeepingLocations},
        {"storage.erase", SettingsMaintenanceAction::factoryReset},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.row);
        rowButton(testCase.row)->click();
        // Reset and erase do not use the confirmation box. They set the window's pending
        // maintenance action, which its own alert shows.
        EXPECT_EQ(window().pendingMaintenanceAction(), testCase.action);
        find<QPushButton>(QStringLiteral("settings.maintenanceAlert.cancel"))->click();
        // Cancelling the alert clears the pending action before the next row is tried.
        ASSERT_TRUE(waitUntil([&] { return !window().pendingMaintenanceAction(); }));
    }
}

TEST_F(StoragePageTest, TheBackupDialogProposesItsNameAndDoesNotOfferToReplace)
{
    // Builds the window so the chooser has a parent to open the dialog under.
    window();
    // The chooser task stays pending while its dialog is open. The test rejects the dialog and
    // then awaits the task.
    auto choosing = SettingsFolderChooser::chooseBackupFile(&window());
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window().findChild<QFileDialog *>()); }));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The store refuses every existing file, so the dialog must not promise a replacement.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/Marovi-backup.sqlite3")))
        << dialog->selectedFiles().value(0).toStdString();
    dialog->reject();
    // A rejected dialog yields no path.
    EXPECT_EQ(awaitInEventLoop(std::move(choosing)), std::nullopt);
}

TEST_F(StoragePageTest, CachedMailHasItsCardUntilItIsRemoved)
{
    MailAccount account;
    account.id = QStringLiteral("account");
    account.emailAddress = QStringLiteral("lena@example.de");
    account.displayName = QStringLiteral("Lena");
    account.tenantId = QStringLiteral("tenant");
    // The account and message are written straight into the database, without going through the
    // model.
    m_store->upsertMailAccount(account);
    MailMessage message;
    message.accountId = account.id;
    message.graphMessageId = QStringLiteral("message-1");
    message.subject = QStringLiteral("Lease renewal");
    message.senderAddress = QStringLiteral("jonas@example.de");
    message.bodyContent = QStringLiteral("The lease runs on.");
    message.receivedAt = 1'710'000'000;
    MailRowWriter(databasePath()).insert(message);
    // The count is refreshed explicitly because the message was written directly to the database
    // file.
    awaitInEventLoop(model().refreshCachedMailCount());
    ASSERT_EQ(model().cachedMailCount(), 1);

    showPage();
    EXPECT_TRUE(find<QWidget>(QStringLiteral("storage.mail"))->isVisibleTo(&window()));
    EXPECT_EQ(find<QLabel>(QStringLiteral("storage.mail.text"))->text(),
              QStringLiteral("Mail connections have been removed. 1 previously downloaded messages remain searchable "
                             "on this computer. No new mail is downloaded."));

    button("storage.removeMail")->click();
    // Cancelling leaves the cached message in place.
    ASSERT_TRUE(answerConfirmation(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(model().cachedMailCount(), 1);

    button("storage.removeMail")->click();
    ASSERT_TRUE(answerConfirmation(true));
    // Confirming removes the mail, posts its banner, brings the count to zero and hides the card.
    ASSERT_TRUE(waitUntil([&] { return bannerText() == QStringLiteral("Cached mail removed."); }));
    EXPECT_EQ(model().cachedMailCount(), 0);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("storage.mail"))->isVisibleTo(&window()));
}
