/*
 * Tests the sheet that lists every indexed location of one duplicate group, against a real SQLite
 * index. Each test first fills the index with copies that share one verified digest and lie in
 * separate folders. A SearchViewModel over two read-only stores and the write store serves the
 * pages. Most checks wait until the sheet stops loading. The tests cover paging a hundred at a
 * time, rows drawn without widgets, a failed fetch and its retry, row buttons and shortcuts that
 * reach RecordingFileActions or the clipboard, closing by Escape or Close, and fetches that
 * outlive their sheet.
 */
#include "App/Search/SearchViewModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Duplicates/DuplicateLocationsButton.h"
#include "App/Views/Duplicates/DuplicateLocationsView.h"
#include "App/Views/Sheet.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexedDocumentMutation.h"
#include "Model/VerifiedFileContent.h"
#include "Store/RawDatabase.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/DebugConsole.h"
#include "ViewTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every copy carries this one digest, so all copies fall into a single group keyed with "pdf".
const QString digest = QStringLiteral("5e0c7f7d0a8f4f1d9a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7081");

// Identical PDFs in a real index, listed through a search model over its read-only
// connections, as the result list opens the sheet.
class DuplicateLocationsViewTest : public ::testing::Test {
protected:
    // Writes count documents in one batch. They differ only in path, so together they form one
    // group of count locations, and zero copies leaves the group empty.
    void addCopies(int count)
    {
        QList<IndexPersistenceOperation> batch;
        for (int copy = 0; copy < count; ++copy) {
            DocumentRecord document;
            document.rootPath = QStringLiteral("/home/anna/Documents");
            document.path
                = QStringLiteral("/home/anna/Documents/Copies %1/lease.pdf").arg(copy, 3, 10, QLatin1Char('0'));
            document.fileName = QStringLiteral("lease.pdf");
            document.fileType = QStringLiteral("PDF");
            document.size = 5000;
            document.modifiedAt = 1'700'000'000;
            document.fingerprint = QStringLiteral("fingerprint");
            document.parserVersion = QStringLiteral("plain-v1");
            document.lastIndexedAt = 1'700'000'000;
            document.lastSeenAt = 1'700'000'000;
            IndexedDocumentMutation mutation;
            mutation.document = document;
            mutation.text = QStringLiteral("lease of the farm");
            VerifiedFileContent content;
            content.digest = digest;
            content.revision.file.size = document.size;
            content.revision.file.modifiedSeconds = qint64(document.modifiedAt);
            mutation.verifiedContent = content;
            batch.append(IndexPersistenceOperation::upsert(std::move(mutation)));
        }
        // Written through the store opened with false as its second argument, the writable one
        // that is also handed to the search model.
        m_writeStore->apply(batch);
    }

    SearchViewModel &search()
    {
        // The model is built lazily, so a paging case can replace the folder and the write store
        // before the model first opens the database.
        if (!m_search) {
            m_search = std::make_unique<SearchViewModel>(std::make_shared<SQLiteIndexStore>(databasePath(), true),
                                                         m_writeStore,
                                                         std::make_shared<SQLiteIndexStore>(databasePath(), true),
                                                         &m_console, m_preferences);
        }
        return *m_search;
    }

    // Derived from m_folder, so after m_folder is reassigned, every store opened from then on uses
    // a fresh database.
    QString databasePath() const { return m_folder.filePath(QStringLiteral("index.sqlite3")); }

    // The same key the copies are written under, which every sheet here asks for.
    static DuplicateGroupKey key() { return {digest, QStringLiteral("pdf")}; }

    static bool settled(const DuplicateLocationsView &sheet) { return !sheet.isLoading(); }

    static QPushButton *moreButton(const DuplicateLocationsView &sheet)
    {
        return sheet.findChild<QPushButton *>(QStringLiteral("duplicateLocationsMore"));
    }

    // Visibility is judged relative to the sheet, so the check works whether or not the sheet
    // itself is shown.
    static bool shows(const DuplicateLocationsView &sheet, const char *name)
    {
        const QWidget *widget = sheet.findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&sheet);
    }

    // Waits until no fetch of the preview connection is left: one more read through it
    // ends after every earlier one, and so does its return to this thread.
    void drainFetches()
    {
        // Asks for a one-row page from offset 0 and runs the event loop until it returns;
        // processEvents then delivers whatever was queued behind it.
        awaitInEventLoop(search().duplicateLocations(key(), 0, 1));
        QCoreApplication::processEvents();
    }

    // Declared before m_writeStore because members initialise in declaration order, and
    // databasePath reads m_folder.
    TemporaryFolder m_folder;
    std::shared_ptr<SQLiteIndexStore> m_writeStore = std::make_shared<SQLiteIndexStore>(databasePath(), false);
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    // Declared after m_preferences, which it is built with.
    DebugConsole m_console {nullptr, m_preferences};
    std::unique_ptr<SearchViewModel> m_search;
    // Records open and reveal requests in its opened and revealed lists, for the row action tests
    // to compare.
    RecordingFileActions m_fileActions;
};

TEST_F(DuplicateLocationsViewTest, PagesAHundredAtATimeUntilAShortPage)
{
    struct Case {
        const char *name;
        int copies;
        // Rows shown after the first page and after each press of "More locations".
        std::vector<qsizetype> shown;
    };
    // For example, 250 copies give pages of 100, 100 and 50, so the counts read 100, 200, 250, and
    // the short last page hides More. With exactly 100 copies, More still shows after a full first
    // page; the next page is empty, so the count stays 100.
    const std::vector<Case> cases {
        {"two copies", 2, {2}},
        {"exactly a hundred", 100, {100, 100}},
        {"two hundred and fifty", 250, {100, 200, 250}},
        {"none left", 0, {0}},
    };
    for (const Case &test : cases) {
        // Each case gets a new folder, model and write store, so copies from an earlier case never
        // add to the count.
        m_folder = TemporaryFolder();
        m_search.reset();
        m_writeStore = std::make_shared<SQLiteIndexStore>(databasePath(), false);
        addCopies(test.copies);

        // While the hold is alive, the sheet is expected to be still loading, with progress shown
        // and no More button; releasing it lets the first page arrive.
        std::optional<UserInitiatedPoolHold> hold(std::in_place);
        DuplicateLocationsView sheet(key(), &search(), nullptr, &m_fileActions);
        EXPECT_TRUE(sheet.isLoading()) << test.name;
        EXPECT_TRUE(shows(sheet, "duplicateLocationsProgress")) << test.name;
        EXPECT_FALSE(shows(sheet, "duplicateLocationsMore")) << test.name;
        hold.reset();
        std::vector<qsizetype> shown;
        for (;;) {
            ASSERT_TRUE(waitUntil([&] { return settled(sheet); })) << test.name;
            shown.push_back(sheet.locations().size());
            // The size guard ends the loop if More never hides; no case expects more than three
            // pages.
            if (!shows(sheet, "duplicateLocationsMore") || shown.size() > 5)
                break;
            EXPECT_EQ(moreButton(sheet)->text(), QStringLiteral("More locations")) << test.name;
            moreButton(sheet)->click();
        }
        EXPECT_EQ(shown, test.shown) << test.name;
        EXPECT_FALSE(sheet.hasMore()) << test.name;
        EXPECT_FALSE(shows(sheet, "duplicateLocationsProgress")) << test.name;
        // Only the zero-copy case shows the empty state and hides the list.
        EXPECT_EQ(shows(sheet, "duplicateLocationsEmptyState"), test.copies == 0) << test.name;
        EXPECT_EQ(sheet.listModel()->rowCount(), test.copies) << test.name;
        EXPECT_EQ(sheet.list()->isVisibleTo(&sheet), test.copies > 0) << test.name;
    }
}

// However many locations a page brings, the sheet keeps the widgets it was built with: the
// rows are drawn, not made of widgets.
TEST_F(DuplicateLocationsViewTest, APageOfAHundredLocationsAddsNoWidgets)
{
    addCopies(100);
    DuplicateLocationsView sheet(key(), &search(), nullptr, &m_fileActions);
    // Counted before the first page arrives, so any widget made for each row would raise the
    // count.
    const qsizetype widgetsBefore = sheet.findChildren<QWidget *>().size();
    ASSERT_TRUE(waitUntil([&] { return settled(sheet); }));
    ASSERT_EQ(sheet.locations().size(), 100);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.findChildren<QWidget *>().size(), widgetsBefore);
    // "More locations" and "Close" are the only push buttons.
    EXPECT_EQ(sheet.findChildren<QPushButton *>().size(), 2);
}

TEST_F(DuplicateLocationsViewTest, AFailedFetchShowsItsSentenceAndRetryAsksForTheSamePage)
{
    addCopies(3);
    // Renaming the table makes the fetch fail while the rows stay on disk; it is renamed back
    // before Retry.
    RawDatabase(databasePath()).execute(QStringLiteral("ALTER TABLE file_content_hashes RENAME TO hashes_away;"));
    DuplicateLocationsView sheet(key(), &search(), nullptr, &m_fileActions);
    ASSERT_TRUE(waitUntil([&] { return settled(sheet); }));
    ASSERT_TRUE(sheet.error().has_value());
    EXPECT_TRUE(sheet.locations().isEmpty());
    // After the failure hasMore stays true, and the same button reads Retry so it can ask again
    // for the page that failed.
    EXPECT_TRUE(sheet.hasMore());
    const auto *error = sheet.findChild<QLabel *>(QStringLiteral("duplicateLocationsError"));
    EXPECT_TRUE(error->isVisibleTo(&sheet));
    EXPECT_EQ(error->text(), *sheet.error());
    EXPECT_EQ(error->palette().color(QPalette::WindowText), VeltoraColors::error.resolved(sheet.palette()));
    EXPECT_EQ(moreButton(sheet)->text(), QStringLiteral("Retry"));

    RawDatabase(databasePath()).execute(QStringLiteral("ALTER TABLE hashes_away RENAME TO file_content_hashes;"));
    // The retry brings all 3 rows; a page that short leaves nothing more, so the More button
    // hides.
    moreButton(sheet)->click();
    ASSERT_TRUE(waitUntil([&] { return settled(sheet); }));
    EXPECT_FALSE(sheet.error().has_value());
    EXPECT_FALSE(error->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.locations().size(), 3);
    EXPECT_FALSE(shows(sheet, "duplicateLocationsMore"));
}

TEST_F(DuplicateLocationsViewTest, RowButtonsOpenRevealAndCopyTheirPath)
{
    using Action = DuplicateLocationDelegate::Action;
    addCopies(2);
    DuplicateLocationsView sheet(key(), &search(), nullptr, &m_fileActions);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(waitUntil([&] { return settled(sheet); }));
    ASSERT_EQ(sheet.listModel()->rowCount(), 2);
    QListView *list = sheet.list();
    // The second row is used so that a click must land on that row's own buttons, not on the first
    // row's.
    const QModelIndex second = sheet.listModel()->index(1);
    const QString path = sheet.locations().at(1).path;
    // A click on a drawn button of the second row.
    const auto press = [&](Action action) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(second);
        option.widget = list;
        // The delegate computes each button's rectangle from the row's visual rect; the click goes
        // to its centre inside the viewport.
        const QRect button = DuplicateLocationDelegate::buttonRect(option, second, action);
        ASSERT_TRUE(button.isValid());
        ASSERT_TRUE(list->viewport()->rect().contains(button));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    };
    press(Action::open);
    press(Action::reveal);
    EXPECT_EQ(m_fileActions.opened, QStringList({path}));
    EXPECT_EQ(m_fileActions.revealed, QStringList({path}));

    // Seeding the clipboard with other text shows that the copy really replaced it.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    press(Action::copyPath);
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), path);
    // Only plain text is placed on the clipboard.
    EXPECT_EQ(copied->formats(), QStringList({QStringLiteral("text/plain")}));
}

TEST_F(DuplicateLocationsViewTest, TheCurrentRowsActionsAnswerTheirKeysAndNameThemselves)
{
    using Action = DuplicateLocationDelegate::Action;
    addCopies(3);
    DuplicateLocationsView sheet(key(), &search(), nullptr, &m_fileActions);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(waitUntil([&] { return settled(sheet); }));
    QListView *list = sheet.list();
    EXPECT_EQ(list->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // The first row is current from the start.
    EXPECT_EQ(list->currentIndex(), sheet.listModel()->index(0));
    list->setFocus();
    // Row 2 is made current, so the shortcuts must act on the current row and not on the first.
    list->setCurrentIndex(sheet.listModel()->index(2));
    const QString path = sheet.locations().at(2).path;

    struct Case {
        Action action;
        QKeySequence keys;
    };
    const std::vector<Case> cases {
        {Action::open, QKeySequence(Qt::Key_Return)},
        {Action::reveal, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {Action::copyPath, QKeySequence(QKeySequence::Copy)},
    };
    QStringList named;
    for (const QAction *action : list->actions())
        named.append(action->text());
    // Before each shortcut the clipboard is reset, so only copyPath may change it and a copy left
    // over from an earlier key can't pass the check.
    for (const Case &test : cases) {
        const QString title = DuplicateLocationDelegate::title(test.action);
        EXPECT_TRUE(named.contains(title)) << title.toStdString();
        QApplication::clipboard()->setText(QStringLiteral("something else"));
        QTest::keySequence(list, test.keys);
        EXPECT_EQ(QApplication::clipboard()->text(), test.action == Action::copyPath ? path : QStringLiteral("something else"))
            << title.toStdString();
    }
    // Return and Ctrl+Shift+R each reached the file actions exactly once, with the current row's
    // path.
    EXPECT_EQ(m_fileActions.opened, QStringList({path}));
    EXPECT_EQ(m_fileActions.revealed, QStringList({path}));
    // The list's QActions also fill its context menu.
    EXPECT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Assistive tools read the file name as the row's text and the full path as its description.
    EXPECT_EQ(sheet.listModel()->index(2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("lease.pdf"));
    EXPECT_EQ(sheet.listModel()->index(2).data(Qt::AccessibleDescriptionRole).toString(), path);
}

TEST_F(DuplicateLocationsViewTest, EscapeClosesTheSheetLikeClose)
{
    addCopies(2);
    QWidget window;
    window.resize(700, 500);
    window.show();
    // Escape and the Close button must each end the sheet with Rejected and then delete it.
    for (const bool escape : {true, false}) {
        auto *sheet = new DuplicateLocationsView(key(), &search(), &window, &m_fileActions);
        // The QPointer turns null once the sheet is deleted, which the wait below checks.
        const QPointer<DuplicateLocationsView> guard(sheet);
        Sheet::present(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // Taken before the key or the click, so the finish can't be missed.
        QCoro::Task<std::optional<int>> finished = Sheet::finished(sheet);
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->findChild<QPushButton *>(QStringLiteral("duplicateLocationsClose"))->click();
        EXPECT_EQ(awaitInEventLoop(std::move(finished)), std::optional<int>(QDialog::Rejected));
        EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
    }
    // No read started by these sheets is left pending when the fixture is torn down.
    drainFetches();
}

// The sheet goes while its page is still being read; the read ends into nothing.
TEST_F(DuplicateLocationsViewTest, AFetchOutlivingItsSheetChangesNothing)
{
    // 150 copies leave More shown after the first page, so the click starts a second fetch.
    addCopies(150);
    auto sheet = std::make_unique<DuplicateLocationsView>(key(), &search(), nullptr, &m_fileActions);
    ASSERT_TRUE(waitUntil([&] { return settled(*sheet); }));
    moreButton(*sheet)->click();
    // Destroyed while the second page is still being read; draining lets that read finish and be
    // delivered with no sheet to receive it.
    sheet.reset();
    drainFetches();

    // And a sheet that goes before its first page arrives.
    sheet = std::make_unique<DuplicateLocationsView>(key(), &search(), nullptr, &m_fileActions);
    // This sheet is destroyed right after it is built, before its first page arrives.
    sheet.reset();
    drainFetches();
}

TEST(DuplicateLocationsButton, NamesTheCopiesAndAsksForTheirSheet)
{
    // A group of 2 copies; the text, accessible name and tooltip describe it.
    const DuplicateMatchInfo info {{digest, QStringLiteral("pdf")}, 2};
    DuplicateLocationsButton button(info);
    EXPECT_EQ(button.text(), QStringLiteral("2 copies"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Show 2 identical file locations"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Show every indexed location of this verified identical file"));
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
    std::optional<DuplicateGroupKey> asked;
    // A click must emit showRequested carrying the group's key.
    QObject::connect(&button, &DuplicateLocationsButton::showRequested,
                     [&](const DuplicateGroupKey &key) { asked = key; });
    button.click();
    EXPECT_EQ(asked, info.key);
}

}
