/*
 * Checks the debug console's panel, list model and row delegate against a real DebugConsole. The
 * fixture's console works with a preferences file in a temporary folder. The model mirrors the
 * console's entries row for row, and the panel shows either the list or an empty-state label.
 * Tests log entries, open a shown panel, and watch rows, scrolling, row heights and the clipboard
 * through the event loop. The last two tests check the time text: its width against the delegate's
 * time column, and its form under scoped regional settings.
 */
#include "App/Views/Console/ConsoleTimeFormat.h"
#include "App/Views/Console/DebugConsoleDelegate.h"
#include "App/Views/Console/DebugConsoleListModel.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Console/DebugConsoleView.h"
#include "Common/ScopedRegionalSettings.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Support/DebugConsole.h"
#include "ViewTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class DebugConsoleViewTest : public ::testing::Test {
protected:
    // A shown panel of a size where a few dozen rows overflow it.
    std::unique_ptr<DebugConsoleView> openPanel()
    {
        auto panel = std::make_unique<DebugConsoleView>(&m_console);
        panel->resize(520, 240);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return panel;
    }

    void logLines(int count, DebugLogLevel level = DebugLogLevel::info)
    {
        for (int line = 0; line < count; ++line)
            m_console.log(QStringLiteral("Scanned folder %1 of the documents").arg(line), level);
    }

    // maximum() > 0 is required, so a list too short to scroll never counts as at the bottom.
    // Callers log enough lines to overflow the 240-pixel panel.
    static bool isAtBottom(const DebugConsoleView &panel)
    {
        const QScrollBar *bar = panel.list()->verticalScrollBar();
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }

    static bool showsEmptyState(const DebugConsoleView &panel)
    {
        // The label is found by object name. Both widgets are checked: the label must be visible
        // and the list hidden.
        const auto *body = panel.findChild<QLabel *>(QStringLiteral("debugConsoleEmptyState"));
        return body && body->isVisible() && !panel.list()->isVisible();
    }

    // Declared in dependency order: the folder gives the preferences their path, and the console
    // takes the preferences.
    TemporaryFolder m_folder;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
};

TEST_F(DebugConsoleViewTest, AnEmptyConsoleShowsItsSentenceAndClearKeepsItSo)
{
    auto panel = openPanel();
    EXPECT_TRUE(showsEmptyState(*panel));
    const auto *empty = panel->findChild<QLabel *>(QStringLiteral("debugConsoleEmptyState"));
    EXPECT_EQ(empty->text(), QStringLiteral("Debug events will appear here as Marovi loads folders, scans files, and "
                                            "updates the index."));
    auto *clear = panel->findChild<QToolButton *>(QStringLiteral("debugConsoleClear"));
    ASSERT_NE(clear, nullptr);
    // Clearing an already empty console still has to leave the empty state showing.
    clear->click();
    EXPECT_TRUE(showsEmptyState(*panel));

    logLines(2);
    EXPECT_FALSE(showsEmptyState(*panel));
    EXPECT_EQ(panel->model()->rowCount(), 2);
    clear->click();
    EXPECT_TRUE(showsEmptyState(*panel));
    EXPECT_EQ(panel->model()->rowCount(), 0);
}

TEST_F(DebugConsoleViewTest, RowsFollowTheConsoleByIdAtBothEnds)
{
    // The model is built before anything is logged, so every entry arrives as its own rowsInserted
    // signal.
    DebugConsoleListModel model(&m_console);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    logLines(int(DebugConsole::maxEntries));
    ASSERT_EQ(model.rowCount(), DebugConsole::maxEntries);
    EXPECT_EQ(inserted.size(), DebugConsole::maxEntries);
    inserted.clear();

    // At the bound a new entry comes in at the bottom and the oldest leaves at the top.
    const QUuid second = m_console.entries().at(1).id;
    m_console.log(QStringLiteral("One more"), DebugLogLevel::warning);
    ASSERT_EQ(inserted.size(), 1);
    // The signal arguments are parent, first and last. The insert begins at maxEntries, just past
    // the last row, and the removal covers row 0 only, the oldest entry.
    EXPECT_EQ(inserted.first().at(1).toInt(), int(DebugConsole::maxEntries));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 0);
    EXPECT_EQ(removed.first().at(2).toInt(), 0);
    EXPECT_EQ(model.rowCount(), DebugConsole::maxEntries);
    // Rows are matched by entry id, so row 0 now holds what was the console's second entry.
    EXPECT_EQ(model.index(0).data(DebugConsoleListModel::IdRole).toUuid(), second);
    EXPECT_EQ(model.index(int(DebugConsole::maxEntries) - 1).data().toString(), QStringLiteral("One more"));
    EXPECT_EQ(model.entries(), m_console.entries());

    // Clearing the console empties the model without a modelReset signal.
    m_console.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(DebugConsoleViewTest, RowsReadTheirLevelAndMessage)
{
    m_console.log(QStringLiteral("The index could not be opened."), DebugLogLevel::error);
    m_console.log(QStringLiteral("Indexed 3 files."), DebugLogLevel::success);
    // Built after logging, so the rows come from entries that already exist. The accessible text
    // is the level's name, a colon and the message.
    DebugConsoleListModel model(&m_console);
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Error: The index could not be opened."));
    EXPECT_EQ(model.index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Success: Indexed 3 files."));
    EXPECT_FALSE(model.index(0).data(DebugConsoleListModel::TimeTextRole).toString().isEmpty());
}

TEST_F(DebugConsoleViewTest, OpeningDoesNotScrollAndEveryNewEntryScrollsToTheBottom)
{
    struct Case {
        const char *name;
        int before;
    };
    // Each case clears the console and opens a new panel, so the panel always opens with the given
    // number of entries.
    for (const Case test : {Case {"a few dozen entries", 40}, Case {"a full console", int(DebugConsole::maxEntries)}}) {
        m_console.clear();
        logLines(test.before);
        auto panel = openPanel();
        QCoreApplication::processEvents();
        const QScrollBar *bar = panel->list()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << test.name;
        EXPECT_EQ(bar->value(), 0) << test.name;

        m_console.log(QStringLiteral("A new entry"), DebugLogLevel::warning);
        EXPECT_TRUE(waitUntil([&] { return isAtBottom(*panel); })) << test.name;
        // A full console drops one entry for each new one, so its row count stays at maxEntries,
        // while 40 entries grow to 41.
        EXPECT_EQ(panel->model()->rowCount(), std::min<qsizetype>(test.before + 1, DebugConsole::maxEntries));

        // Scrolled up by the person, the next entry brings the list down again.
        panel->list()->verticalScrollBar()->setValue(0);
        m_console.log(QStringLiteral("Another entry"));
        EXPECT_TRUE(waitUntil([&] { return isAtBottom(*panel); })) << test.name;
    }
}

TEST_F(DebugConsoleViewTest, ALongMessageRowGrowsWhenNarrowedAndShrinksWhenWidenedAgain)
{
    m_console.log(QStringLiteral("short"));
    // Repeating the path six times makes the message long enough that narrowing the panel adds
    // wrapped lines.
    m_console.log(QString(QStringLiteral("Could not read /Users/someone/Documents/Matters/2024 ")).repeated(6));
    auto panel = openPanel();
    const QModelIndex longRow = panel->model()->index(1);
    const auto rowHeight = [&] { return panel->list()->visualRect(longRow).height(); };
    // Waits until layout has given the row a height before recording the wide height.
    waitUntil([&] { return rowHeight() > 0; });
    const int wide = rowHeight();

    panel->resize(260, 240);
    EXPECT_TRUE(waitUntil([&] { return rowHeight() > wide; }));
    panel->resize(520, 240);
    // The height has to return exactly to the wide one, not merely shrink.
    EXPECT_TRUE(waitUntil([&] { return rowHeight() == wide; }));
}

TEST_F(DebugConsoleViewTest, AHiddenPanelFollowsTheNewestEntryWhenShownAgain)
{
    logLines(60);
    auto panel = openPanel();
    QCoreApplication::processEvents();
    // Logged while hidden; when the panel is shown again the list still has to reach the newest
    // row.
    panel->hide();
    m_console.log(QStringLiteral("While hidden"));
    QCoreApplication::processEvents();
    panel->show();
    EXPECT_TRUE(waitUntil([&] { return isAtBottom(*panel); }));
}

TEST_F(DebugConsoleViewTest, CopyTakesTheSelectedRowsInOrder)
{
    m_console.log(QStringLiteral("first"));
    m_console.log(QStringLiteral("second"), DebugLogLevel::error);
    m_console.log(QStringLiteral("third"), DebugLogLevel::success);
    auto panel = openPanel();
    QListView *list = panel->list();
    list->setFocus();
    // Rows are selected as 2 and then 0, yet the copy lists row 0 first, so the order follows the
    // rows, not the selection.
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    QTest::keySequence(list, QKeySequence::Copy);

    const QString time0 = list->model()->index(0, 0).data(DebugConsoleListModel::TimeTextRole).toString();
    const QString time2 = list->model()->index(2, 0).data(DebugConsoleListModel::TimeTextRole).toString();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // Each line is the time, a space, the level's name, a colon and the message. Lines are joined
    // by a newline, with none after the last.
    EXPECT_EQ(copied->text(), time0 + QStringLiteral(" Info: first\n") + time2 + QStringLiteral(" Success: third"));
}

}

TEST(DebugConsoleDelegateTest, TheTimeColumnHoldsEveryTimeOfTheDayWhole)
{
    // The times include midnight, noon and the last second of the day. In the 10-point monospaced
    // font, each has to fit within the delegate's column.
    const QFontMetrics metrics(ControlFonts::monospacedSystemFont(10));
    for (const QTime time : {QTime(0, 0, 0), QTime(10, 58, 58), QTime(12, 0, 0), QTime(22, 58, 58), QTime(23, 59, 59)}) {
        const QString text = ConsoleTimeFormat::timeText(QDateTime(QDate(2024, 3, 14), time, Qt::LocalTime));
        EXPECT_LE(metrics.horizontalAdvance(text), DebugConsoleDelegate::timeColumnWidth()) << text.toStdString();
    }
}

// A console line's time reads as the session's formats and zone write it, as every other
// date: a German 24-hour clock under an English interface, in a zone TZ gives as a rule,
// with the C library's sign ("UTC-3" lies three hours east).
TEST(DebugConsoleDelegateTest, TheTimeFollowsTheRegionalFormatAndTheSystemZone)
{
    const struct {
        const char *tz;
        QString expected;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", QStringLiteral("18:51:31")},
        {"UTC-3", QStringLiteral("20:51:31")},
        {"UTC+5", QStringLiteral("12:51:31")},
        {"JST-9", QStringLiteral("02:51:31")},
    };
    for (const auto &test : cases) {
        // The settings object lives for one iteration only, so each zone applies to its own case.
        // Starting from the UTC time below: UTC+5 lies five hours west, giving 12:51:31. JST-9
        // lies nine hours east, past midnight at 02:51:31. CET adds one hour, so the summer rule
        // is not in force.
        const ScopedRegionalSettings settings({.lcTime = "de_DE.UTF-8", .lang = "en_US.UTF-8", .tz = test.tz});
        // 14 December 2026, 17:51:31 UTC.
        EXPECT_EQ(ConsoleTimeFormat::timeText(QDateTime::fromSecsSinceEpoch(1'797'270'691)), test.expected)
            << test.tz;
    }
}
