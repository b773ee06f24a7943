/*
 * Tests the Folders page of the settings window through the shared fixture: locations are stored
 * with storeRoot, the window is built on first use, and rows are found by object name and by their
 * rootID property. Only rows visible within the window are counted, so hidden rows never match.
 * Folder dialogs do not open, because the fixture's folder choice records each prompt in
 * folderRequests and answers with nextFolder, which a test sets before it clicks. Work that ends
 * on the event loop is awaited by polling with waitUntil.
 */
#include "SettingsFixture.h"

#include "App/Settings/FoldersPage.h"
#include "App/Settings/MiddleElidedLabel.h"
#include "App/Settings/SettingsControls.h"
#include "Model/LocalizedDateText.h"

#include <QLocale>
#include <QPushButton>

namespace {

// Adds row and button lookups over the fixture's window; each helper dereferences m_window, so
// window() must have been called first.
class FoldersPageTest : public SettingsFixture {
protected:
    // Collects the descendants named folders.row that are visible relative to the window;
    // isVisibleTo leaves out rows whose own flag or an ancestor's is hidden, and it does not
    // depend on the window being on screen.
    QList<QWidget *> rows() const
    {
        QList<QWidget *> found;
        for (QWidget *row : m_window->findChildren<QWidget *>(QStringLiteral("folders.row"))) {
            if (row->isVisibleTo(m_window.get()))
                found.append(row);
        }
        return found;
    }

    // Matches on the rootID property of each visible row and returns null when no row carries that
    // id, so callers assert or wait before they dereference the result.
    QWidget *rowFor(const QUuid &id) const
    {
        for (QWidget *row : rows()) {
            if (row->property("rootID").toUuid() == id)
                return row;
        }
        return nullptr;
    }

    // Polls until exactly count visible rows exist and returns false once waitUntil's minute runs
    // out, so callers wrap it in ASSERT_TRUE and stop before they reach rows that are missing.
    bool waitForRows(qsizetype count)
    {
        return waitUntil([&] { return rows().size() == count; });
    }

    // Searches the whole window by object name, so the button can sit on any page or in the shell;
    // it returns null when no such button exists.
    QAbstractButton *button(const char *name) const { return find<QAbstractButton>(QString::fromLatin1(name)); }
};

// Accepts null so it can take rowFor's result directly; it also returns null for a row without a
// Change button, as the entire-computer row has in the test below.
QPushButton *changeButton(QWidget *row)
{
    return row ? row->findChild<QPushButton *>(QStringLiteral("folders.row.change")) : nullptr;
}

} // namespace

// Starts with no stored location, so the page shows its empty state and only Add Folder is usable.
TEST_F(FoldersPageTest, WithNoLocationTheEmptyStateShowsAndOnlyAddFolderWorks)
{
    // Builds and shows the window; find and button dereference it, so no lookup may come before
    // this call.
    window();
    const QWidget *empty = find<QWidget>(QStringLiteral("folders.empty"));
    ASSERT_NE(empty, nullptr);
    QStringList texts;
    for (const QLabel *label : empty->findChildren<QLabel *>())
        texts.append(label->text());
    // Comparing the whole list checks that the empty state holds exactly these two labels, in the
    // order findChildren returns them.
    EXPECT_EQ(texts, QStringList({"Add your first folder", "Its supported files will become searchable here."}));
    EXPECT_TRUE(button("folders.addFolder")->isEnabled());
    EXPECT_FALSE(button("folders.scanNow")->isEnabled());
    // Scan Now keeps its tooltip while disabled.
    EXPECT_EQ(button("folders.scanNow")->toolTip(), QStringLiteral("Check selected folders for new or changed files."));
    EXPECT_EQ(find<QWidget>(QStringLiteral("folders.repair")), nullptr);
}

TEST_F(FoldersPageTest, EachLocationShowsItsKindNamePathAndLastScan)
{
    // The C locale's own form of a date and time has seconds; the page writes none.
    const QLocale locale;
    // The default locale is switched before the window is built so that the page formats its dates
    // with it; the saved locale is put back at the end of the test.
    QLocale::setDefault(QLocale::c());
    const QString reports = makeFolder(QStringLiteral("Reports"));
    const IndexRoot folder = storeRoot(reports);
    // This root differs from the folder in both mode and last-scan time; the table below expects
    // it to show a last-scan line and no Change button.
    const IndexRoot computer = storeRoot(QStringLiteral("/"), IndexingMode::entireMac, 1'700'000'000.0);
    window();
    // Rows appear once the page has read the roots, so the checks on the empty state and Scan Now
    // wait until both rows exist.
    ASSERT_TRUE(waitForRows(2));
    EXPECT_EQ(find<QWidget>(QStringLiteral("folders.empty")), nullptr);
    EXPECT_TRUE(button("folders.scanNow")->isEnabled());

    // One expected row per stored location; hasLastScan and hasChange say whether those children
    // must exist at all, not only what they read.
    const struct {
        QUuid id;
        const char *symbol;
        QString name;
        QString path;
        bool hasLastScan;
        bool hasChange;
    } cases[] = {
        {folder.id, "folder", QStringLiteral("Reports"), reports, false, true},
        {computer.id, "internaldrive", QStringLiteral("Entire Computer"), QStringLiteral("/"), true, false},
    };
    for (const auto &testCase : cases) {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE(testCase.name.toStdString());
        QWidget *row = rowFor(testCase.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<SettingsSymbol *>(QStringLiteral("folders.row.symbol"))->symbol(),
                  QString::fromLatin1(testCase.symbol));
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("folders.row.name"))->text(), testCase.name);
        // The path is read from fullText because the shown text may be elided at narrow widths.
        EXPECT_EQ(row->findChild<MiddleElidedLabel *>(QStringLiteral("folders.row.path"))->fullText(), testCase.path);
        const QLabel *lastScan = row->findChild<QLabel *>(QStringLiteral("folders.row.lastScan"));
        EXPECT_EQ(lastScan != nullptr, testCase.hasLastScan);
        if (lastScan) {
            // The expected text is built by the same formatter with a medium date and an
            // hours-and-minutes time, so the check holds for whatever the C locale prints.
            EXPECT_EQ(lastScan->text(),
                      QStringLiteral("Last scan ")
                          + LocalizedDateText::text(1'700'000'000.0, LocalizedDateText::DateStyle::medium,
                                                    LocalizedDateText::TimeStyle::hoursAndMinutes));
            // The streamed text is printed only when this expectation fails.
            EXPECT_FALSE(lastScan->text().endsWith(QStringLiteral(":20"))) << lastScan->text().toStdString();
        }
        QPushButton *change = changeButton(row);
        EXPECT_EQ(change != nullptr, testCase.hasChange);
        if (change) {
            EXPECT_EQ(change->text(), QStringLiteral("Change…"));
            // The accessible name carries the folder's name, so each row's button can be told
            // apart without seeing the row.
            EXPECT_EQ(change->accessibleName(), QStringLiteral("Change location of Reports"));
            EXPECT_EQ(change->toolTip(), QStringLiteral("Choose this folder's new location while keeping its search data."));
        }
    }
    // Restores the locale captured at the start of the test.
    QLocale::setDefault(locale);
}

// Checks that a very long path is elided within the width of the minimum window and that the
// tooltip carries the whole path.
TEST_F(FoldersPageTest, ALongPathStaysOnOneLineCutInTheMiddleWithTheWholePathAsTooltip)
{
    QString name;
    // Twelve long parts followed by Final give a path much wider than the minimum window;
    // makeFolder creates every level with mkpath.
    for (int part = 0; part < 12; ++part)
        name += QStringLiteral("a-rather-long-folder-name-%1/").arg(part);
    name += QStringLiteral("Final");
    const QString path = makeFolder(name);
    const IndexRoot root = storeRoot(path);
    // Shrinking the window to its minimum size is what forces the label to elide.
    window().resize(SettingsWindow::minimumWindowSize);
    ASSERT_TRUE(waitForRows(1));
    const auto *label = rowFor(root.id)->findChild<MiddleElidedLabel *>(QStringLiteral("folders.row.path"));
    // Elision follows layout, so the test waits until the shown text differs from the full path
    // before it inspects it.
    ASSERT_TRUE(waitUntil([&] { return label->text() != path; }));
    // The ellipsis marks the cut, and the last component must survive, so the cut cannot have been
    // made at the end.
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("Final")));
    EXPECT_FALSE(label->text().contains(u'\n'));
    EXPECT_EQ(label->toolTip(), path);
    // The label must fit inside the window rather than widen it.
    EXPECT_LE(label->width(), window().width());
}

TEST_F(FoldersPageTest, AddFolderAddsTheChosenFolderAndCancelDoesNothing)
{
    window();
    // The first click happens while nextFolder is empty, so the recorded request is answered like
    // a cancel and no root is added.
    button("folders.addFolder")->click();
    ASSERT_EQ(folderRequests.size(), 1);
    EXPECT_EQ(folderRequests[0].prompt, QStringLiteral("Index Folder"));
    // The Add Folder dialog carries a prompt but no message.
    EXPECT_EQ(folderRequests[0].message, std::nullopt);
    EXPECT_TRUE(coordinator().roots().isEmpty());

    // Setting nextFolder makes the next request answer with this path.
    nextFolder = makeFolder(QStringLiteral("Contracts"));
    button("folders.addFolder")->click();
    // The new root is added after the dialog's answer, so the test waits for its row.
    ASSERT_TRUE(waitForRows(1));
    EXPECT_EQ(coordinator().roots().first().path, *nextFolder);
    // A successful add leaves no banner.
    EXPECT_TRUE(bannerText().isEmpty());
}

TEST_F(FoldersPageTest, ScanNowQueuesAVerificationScanAlsoWhilePaused)
{
    storeRoot(makeFolder(QStringLiteral("Letters")));
    // Runs the same steps unpaused and then paused; window() returns the window built in the first
    // pass, so both passes use one page.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        // Each pass starts only when no scan runs and none is queued, so the scan observed is the
        // one this click asks for.
        ASSERT_TRUE(waitUntil([&] { return !coordinator().hasScanTask() && !coordinator().queuedFullScanReason(); }));
        coordinator().setPaused(paused);
        window();
        ASSERT_TRUE(waitForRows(1));
        // Clearing the banner first ensures the text checked comes from this click.
        state().setMaintenanceMessage(std::nullopt);
        button("folders.scanNow")->click();
        EXPECT_EQ(bannerText(), QStringLiteral("Verification scan queued."));
        // While paused the request is only queued under the reason settings; while running it is
        // scheduled and logged at info level.
        if (paused) {
            EXPECT_EQ(coordinator().queuedFullScanReason(), QStringLiteral("settings"));
        } else {
            EXPECT_TRUE(logged(DebugLogLevel::info).contains(QStringLiteral("Scheduling scan: settings")));
        }
    }
    // Restores the running state before teardown, which waits until no full scan is queued.
    coordinator().setPaused(false);
}

TEST_F(FoldersPageTest, ChangeMovesTheLocationOrSaysWhyNot)
{
    const QString before = makeFolder(QStringLiteral("Old Place"));
    const QString moved = makeFolder(QStringLiteral("New Place"));
    const IndexRoot root = storeRoot(before);
    window();
    ASSERT_TRUE(waitForRows(1));

    // The cases run in order against one root: the first three leave its path at before and only
    // the last moves it, so the dialog's message names Old Place in every case.
    const struct {
        const char *name;
        std::optional<QString> chosen;
        QString banner;
        QString pathAfter;
    } cases[] = {
        {"cancelled", std::nullopt, QString(), before},
        {"same folder", before,
         QStringLiteral("Folder location updated to ") + before + QStringLiteral(". Existing search data was preserved."),
         before},
        {"missing folder", m_home + QStringLiteral("/Nowhere"),
         QStringLiteral("Could not change folder: Choose an existing folder that Marovi can read"), before},
        {"new folder", moved,
         QStringLiteral("Folder location updated to ") + moved + QStringLiteral(". Existing search data was preserved."),
         moved},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts with no scan running or queued, so a scan left over from the previous
        // case cannot overlap this one.
        ASSERT_TRUE(waitUntil([&] { return !coordinator().hasScanTask() && !coordinator().queuedFullScanReason(); }));
        state().setMaintenanceMessage(std::nullopt);
        // Clearing the requests makes the size check count only this case's dialog.
        folderRequests.clear();
        nextFolder = testCase.chosen;
        // The row is looked up afresh after waiting for its Change button, since an earlier case's
        // update may have replaced the row.
        ASSERT_TRUE(waitUntil([&] { return changeButton(rowFor(root.id)) != nullptr; }));
        changeButton(rowFor(root.id))->click();
        ASSERT_EQ(folderRequests.size(), 1);
        EXPECT_EQ(folderRequests[0].prompt, QStringLiteral("Change Folder"));
        EXPECT_EQ(folderRequests[0].message,
                  QStringLiteral("Choose the current location of “Old Place”. Marovi will keep its existing search data."));
        // The relocation is over once relocatingRootID clears; only then are the banner and the
        // stored path final.
        ASSERT_TRUE(waitUntil([&] { return !state().relocatingRootID(); }));
        EXPECT_EQ(bannerText(), testCase.banner);
        // first() names the only root this test stores.
        EXPECT_EQ(coordinator().roots().first().path, testCase.pathAfter);
    }
}

TEST_F(FoldersPageTest, WhileAFolderMovesEveryActionWaitsAndTheMovingRowSaysSo)
{
    const IndexRoot first = storeRoot(makeFolder(QStringLiteral("First")));
    const IndexRoot second = storeRoot(makeFolder(QStringLiteral("Second")));
    window();
    ASSERT_TRUE(waitForRows(2));

    // The same disabled state is checked for two causes, first a relocation of the first root,
    // then running maintenance.
    for (const bool maintenance : {false, true}) {
        SCOPED_TRACE(maintenance ? "maintenance" : "relocation");
        if (maintenance)
            state().setRunningMaintenance(true);
        else
            state().setRelocatingRootID(first.id);
        ASSERT_TRUE(waitForRows(2));
        // Only a relocation relabels the moving row's button; maintenance keeps the plain label.
        EXPECT_EQ(changeButton(rowFor(first.id))->text(), maintenance ? QStringLiteral("Change…") : QStringLiteral("Changing…"));
        EXPECT_EQ(changeButton(rowFor(second.id))->text(), QStringLiteral("Change…"));
        EXPECT_FALSE(changeButton(rowFor(first.id))->isEnabled());
        EXPECT_FALSE(changeButton(rowFor(second.id))->isEnabled());
        EXPECT_FALSE(button("folders.addFolder")->isEnabled());
        EXPECT_FALSE(button("folders.scanNow")->isEnabled());

        // A move asked for while busy opens no dialog.
        auto *page = find<FoldersPage>(QStringLiteral("folders"));
        // changeFolder is called directly, past the disabled button, to show that the page itself
        // declines while busy.
        awaitInEventLoop(page->changeFolder(second));
        EXPECT_TRUE(folderRequests.isEmpty());

        // Clears both flags whichever one this pass set, so the next pass starts idle.
        state().setRunningMaintenance(false);
        state().setRelocatingRootID(std::nullopt);
        ASSERT_TRUE(waitForRows(2));
        EXPECT_TRUE(changeButton(rowFor(first.id))->isEnabled());
        EXPECT_TRUE(button("folders.addFolder")->isEnabled());
        EXPECT_TRUE(button("folders.scanNow")->isEnabled());
    }
}
