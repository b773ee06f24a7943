/*
 * Attaches a TableDoubleClickBridge to a real, shown QTableView and records what it reports
 * through its two callbacks: the row to open and each report that the end was reached. The tests
 * send synthetic double clicks, wheel events and scroll-bar moves. They check which row a double
 * click opens. They also check that the end is reported only for scrolling the person does, and
 * never for scrolling the program does, for added rows or for an empty table.
 */
#include "App/Views/Results/TableDoubleClickBridge.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A plain table of `rows` rows 30 pixels high in a view 300 high, with the bridge.
class BridgeTest : public ::testing::Test {
protected:
    void build(int rows)
    {
        m_model = std::make_unique<QStandardItemModel>(rows, 2);
        m_table = std::make_unique<QTableView>();
        m_table->setModel(m_model.get());
        m_table->verticalHeader()->setDefaultSectionSize(30);
        m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->resize(400, 300);
        // The first callback records each row the bridge opens and the second counts end reports,
        // both into this fixture's fields.
        new TableDoubleClickBridge(
            m_table.get(), [this](int row) { doubleClicked.push_back(row); }, [this] { ++reachedEnd; });
        m_table->show();
        // Until the window is exposed, visualRect and the viewport's size do not reflect the real
        // layout, so clicks and wheel positions could miss.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_table.get()));
    }

    void wheelDown(int notches = 1)
    {
        QWidget *viewport = m_table->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        // An angle delta of -120 on the vertical axis is one standard wheel notch toward the
        // bottom; notches multiplies it.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers the wheel to the viewport synchronously, where a wheel turned by a
        // person arrives.
        QCoreApplication::sendEvent(viewport, &wheel);
        settle();
    }

    static void settle()
    {
        // Several passes let events posted while handling the scroll, and events those post in
        // turn, run before the test checks the counters.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    QPoint rowCentre(int row) const
    {
        // Row 2 spans viewport y 60 to 89, so its centre is at y 74.
        return m_table->visualRect(m_model->index(row, 0)).center();
    }

    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<QTableView> m_table;
    std::vector<int> doubleClicked;
    int reachedEnd = 0;
};

TEST_F(BridgeTest, ADoubleClickOpensTheRowUnderThePointerElseTheSelectedRow)
{
    struct Case {
        const char *name;
        // The row under the double click, or -1 below the last row.
        int clicked;
        std::optional<int> selected;
        // The current row when it is not the selected one.
        std::optional<int> current;
        std::vector<int> opened;
    };
    const std::vector<Case> cases {
        {"on a row", 2, std::nullopt, std::nullopt, {2}},
        {"on a row, another selected", 1, 4, std::nullopt, {1}},
        {"below the last row, row 4 selected", -1, 4, std::nullopt, {4}},
        {"below the last row, row 2 selected and row 4 current", -1, 2, 4, {2}},
        {"below the last row, none selected", -1, std::nullopt, std::nullopt, {}},
        {"below the last row, none selected and row 4 current", -1, std::nullopt, 4, {}},
    };
    // Six rows of 30 pixels fill 180 pixels, leaving empty space below the last row for the cases
    // that click there.
    build(6);
    for (const Case &test : cases) {
        doubleClicked.clear();
        QItemSelectionModel *selection = m_table->selectionModel();
        // clear() also drops the current index, so no case inherits the previous one's current
        // row.
        selection->clear();
        if (test.selected)
            selection->setCurrentIndex(m_model->index(*test.selected, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (test.current)
            selection->setCurrentIndex(m_model->index(*test.current, 0), QItemSelectionModel::NoUpdate);
        const QPoint at = test.clicked >= 0 ? rowCentre(test.clicked) : QPoint(50, m_table->viewport()->height() - 5);
        QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(doubleClicked, test.opened) << test.name;
    }
}

TEST_F(BridgeTest, ScrollingByThePersonReportsTheEndOncePerStepWhileTheLastRowShows)
{
    build(30);
    // 900 pixels of rows in a 300-pixel view: the first steps leave the last row hidden.
    wheelDown();
    EXPECT_EQ(reachedEnd, 0);
    for (int step = 0; step < 40 && reachedEnd == 0; ++step)
        wheelDown();
    ASSERT_EQ(reachedEnd, 1);
    EXPECT_TRUE(TableDoubleClickBridge::isLastRowVisible(m_table.get()));
    // At the bottom each further step reports again; the receiver decides what to load.
    const int before = reachedEnd;
    // triggerAction goes through the slider's action path, as a click on the scroll arrow does.
    m_table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    settle();
    EXPECT_EQ(reachedEnd, before + 1);
}

TEST_F(BridgeTest, ScrollsByTheProgramAndAddedRowsReportNothing)
{
    build(30);
    // scrollToBottom and setValue move the bar without any slider action.
    m_table->scrollToBottom();
    settle();
    EXPECT_TRUE(TableDoubleClickBridge::isLastRowVisible(m_table.get()));
    // The appended row raises the scroll range while the view sits at the bottom.
    m_model->appendRow({new QStandardItem, new QStandardItem});
    m_table->verticalScrollBar()->setValue(m_table->verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(reachedEnd, 0);
}

TEST_F(BridgeTest, AnEmptyTableNeverReportsItsEnd)
{
    build(0);
    for (int step = 0; step < 3; ++step)
        wheelDown();
    // SliderToMaximum is a slider action, but with no rows there is no last row to show.
    m_table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    settle();
    EXPECT_EQ(reachedEnd, 0);
}

}
