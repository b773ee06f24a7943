#include "IndexCoordinatorFixture.h"

#include "App/Views/Sidebar/SidebarView.h"
#include "App/Views/Status/StatusStripView.h"
#include "Support/ManualWakes.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

namespace {

// Counts the repaints of a window: each pass that paints what changed in it begins with an
// update request to the window.
class RepaintCounter final : public QObject {
public:
    int repaints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++repaints;
        return false;
    }
};

class ScanRepaintTest : public IndexCoordinatorFixture {};

// The coordinator publishes its health many times a second during a scan; the strip and the
// sidebar beside it take in what changed once per 200 ms of their clock, so a second of
// scanning repaints them at most five times (beyond the first changes, which each view shows
// at once and may lay out in a pass of its own).
TEST_F(ScanRepaintTest, TheStripAndTheSidebarRepaintAtMostOncePerIntervalDuringAScan)
{
    const QString docs = makeFolder(QStringLiteral("Docs"), 300);
    ManualWakes wakes;
    QWidget window;
    auto *sidebar = new SidebarView(m_coordinator.get(), &m_console, false, nullptr, wakes.sleep());
    auto *strip = new StatusStripView(nullptr, wakes.sleep());
    auto *column = new QVBoxLayout;
    column->addStretch();
    column->addWidget(strip);
    auto *row = new QHBoxLayout(&window);
    row->addWidget(sidebar);
    row->addLayout(column, 1);
    strip->observe(m_coordinator.get());
    window.resize(1200, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    wakes.fireAll();
    QCoreApplication::processEvents();

    int healthChanges = 0;
    QObject::connect(m_coordinator.get(), &IndexCoordinator::healthChanged, &window, [&healthChanges] { ++healthChanges; });
    RepaintCounter counter;
    window.installEventFilter(&counter);

    QCoro::Task<void> adding = m_coordinator->addRoot(docs, IndexingMode::folder);
    int intervals = 0;
    QElapsedTimer limit;
    limit.start();
    const auto scanning = [&] {
        return !adding.isReady() || m_coordinator->hasScanTask() || m_coordinator->queuedFullScanReason()
            || m_coordinator->health().isIndexing;
    };
    // The coordinator publishes its health four times for each 200 ms of the views' clock, as
    // one that publishes twenty times a second would.
    int changesAtLastInterval = 0;
    // Bounded well beyond a minute: on a busy machine 300 files take that long to index, and
    // the count of repaints does not depend on how long the scan takes.
    while (scanning() && limit.elapsed() < 240'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (healthChanges - changesAtLastInterval >= 4) {
            wakes.fireAll();
            ++intervals;
            changesAtLastInterval = healthChanges;
        }
    }
    ASSERT_FALSE(scanning());
    // The last changes of the scan reach the strip at the end of the next interval.
    wakes.fireAll();
    ++intervals;
    QCoreApplication::processEvents();

    ASSERT_GE(healthChanges, 20) << "too short a scan to tell";
    EXPECT_GT(counter.repaints, 0);
    EXPECT_LE(counter.repaints, intervals + 3) << healthChanges << " changes of health";
    EXPECT_EQ(strip->findChild<QLabel *>(QStringLiteral("status.indexed.count"))->text(), QStringLiteral("300"));
    EXPECT_EQ(sidebar->shownLocations().size(), 1);
}

}
