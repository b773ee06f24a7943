/*
 * Tests preview zoom in three parts: the level arithmetic, the catcher that takes pinch and
 * Ctrl-wheel events over its own window's preview area, and the text view that keeps its middle
 * line in place when a level is applied. The catcher reads and writes the level only through the
 * two callbacks it is given. Event tests send each event to the deepest widget under a window
 * point and count it as taken when a witness on that widget never sees it. Each case builds a
 * fresh window, so no level or pinch state carries over.
 */
#include "App/Views/Controls/ControlFonts.h"
#include "App/Preview/PreviewMagnification.h"
#include "App/Preview/PreviewTextView.h"
#include "App/Preview/PreviewZoomCenter.h"
#include "Preview/WebPreviewTestSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWebEngineView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <vector>
#include <memory>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A window with the result list on the left and the preview's viewer area on the right,
// each holding a child the pointer can be over, as in the application.
struct PinchWindow {
    QWidget window;
    QWidget *list = new QWidget(&window);
    QWidget *area = new QWidget(&window);
    QWidget *viewer = new QWidget(area);
    double zoomLevel = 1.0;
    int writes = 0;
    PreviewMagnification *magnification = nullptr;

    PinchWindow()
    {
        // The window is 400 by 200, with the list at x 0 to 199 and the area at x 200 to 399, so
        // (100, 100) lies over the list and (300, 100) over the area; the viewer fills the area,
        // so childAt finds it first.
        window.resize(400, 200);
        list->setGeometry(0, 0, 200, 200);
        area->setGeometry(200, 0, 200, 200);
        viewer->setGeometry(0, 0, 200, 200);
        // The first callback reads `zoomLevel` and the second writes it and counts the write, so a
        // test can prove that no write happened at all.
        magnification = new PreviewMagnification(
            area, [this] { return zoomLevel; },
            [this](double level) {
                zoomLevel = level;
                ++writes;
            });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Delivers a gesture event to the widget under the window point, as the platform does;
    // answers whether some filter took it.
    bool gesture(Qt::NativeGestureType type, QPoint windowPoint, double value = 0.0)
    {
        QWidget *receiver = receiverAt(windowPoint);
        const QPointF local = receiver->mapFrom(&window, QPointF(windowPoint));
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, local, QPointF(windowPoint),
                                  window.mapToGlobal(QPointF(windowPoint)), value, QPointF());
        return taken(receiver, &event);
    }

    bool wheel(QPoint windowPoint, int angle, Qt::KeyboardModifiers modifiers)
    {
        QWidget *receiver = receiverAt(windowPoint);
        const QPointF local = receiver->mapFrom(&window, QPointF(windowPoint));
        QWheelEvent event(local, window.mapToGlobal(QPointF(windowPoint)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        return taken(receiver, &event);
    }

private:
    QWidget *receiverAt(QPoint windowPoint)
    {
        // childAt returns only visible children, so while the area is hidden, events over it go to
        // the window itself.
        QWidget *child = window.childAt(windowPoint);
        return child ? child : &window;
    }

    // The application's filters run first; one that takes an event stops its delivery, which
    // a filter on the receiver itself would otherwise see.
    bool taken(QWidget *receiver, QEvent *event)
    {
        struct Witness : QObject {
            bool reached = false;
            bool eventFilter(QObject *, QEvent *e) override
            {
                // Records only the two event kinds the tests send and always returns false, so the
                // witness never changes delivery.
                if (e->type() == QEvent::NativeGesture || e->type() == QEvent::Wheel)
                    reached = true;
                return false;
            }
        } witness;
        // Installed for this one send and removed before returning, so the stack-held witness sees
        // no later event.
        receiver->installEventFilter(&witness);
        QApplication::sendEvent(receiver, event);
        receiver->removeEventFilter(&witness);
        return !witness.reached;
    }
};

}

TEST(PreviewMagnificationTest, ADeltaScalesTheClampedLevel)
{
    const struct {
        double current;
        double delta;
        std::optional<double> expected;
    } cases[] = {
        {2.0, 0.25, 2.5},
        {2.8, 0.25, 3.0},
        {1.0, -0.9, 0.5},
        {notANumber, 0.5, 1.5},
        {infinity, 0.0, 1.0},
        {7.0, 0.0, 3.0},
        {1.0, notANumber, std::nullopt},
        {1.0, infinity, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<double> level = PreviewMagnification::zoomLevelAfter(c.current, c.delta);
        ASSERT_EQ(level.has_value(), c.expected.has_value()) << c.current << " " << c.delta;
        if (level) {
            EXPECT_DOUBLE_EQ(*level, *c.expected) << c.current << " " << c.delta;
        }
    }
}

// Whether a pinch is taken is fixed at its begin. One begun over the area stays taken over the
// list, and one begun over the list is never taken. A zoom step with no begin is judged by its own
// position, and a zero step is still swallowed. Over the area the level goes 1.0 × 1.25 × 1.2 =
// 1.5.
TEST(PreviewMagnificationTest, PinchesOverTheAreaZoomAndOthersPassThrough)
{
    const QPoint overList(100, 100);
    const QPoint overArea(300, 100);
    struct Step {
        Qt::NativeGestureType type;
        QPoint point;
        double value;
        bool taken;
    };
    const struct {
        const char *name;
        std::vector<Step> steps;
        double expectedLevel;
    } cases[] = {
        {"a pinch over the area",
         {{Qt::BeginNativeGesture, overArea, 0, true},
          {Qt::ZoomNativeGesture, overArea, 0.25, true},
          {Qt::ZoomNativeGesture, overArea, 0.2, true},
          {Qt::EndNativeGesture, overArea, 0, true}},
         1.5},
        {"a pinch that leaves the area stays taken",
         {{Qt::BeginNativeGesture, overArea, 0, true},
          {Qt::ZoomNativeGesture, overList, 0.5, true},
          {Qt::EndNativeGesture, overList, 0, true}},
         1.5},
        {"a pinch from the list that moves over the area",
         {{Qt::BeginNativeGesture, overList, 0, false},
          {Qt::ZoomNativeGesture, overArea, 0.5, false},
          {Qt::EndNativeGesture, overArea, 0, false}},
         1.0},
        {"a zoom step outside any pinch over the area",
         {{Qt::ZoomNativeGesture, overArea, 0.5, true}},
         1.5},
        {"a zoom step outside any pinch over the list",
         {{Qt::ZoomNativeGesture, overList, 0.5, false}},
         1.0},
        {"a zero step is still taken",
         {{Qt::BeginNativeGesture, overArea, 0, true},
          {Qt::ZoomNativeGesture, overArea, 0.0, true},
          {Qt::EndNativeGesture, overArea, 0, true}},
         1.0},
        {"other gestures pass",
         {{Qt::RotateNativeGesture, overArea, 0.5, false}, {Qt::SwipeNativeGesture, overArea, 0.5, false}},
         1.0},
    };
    for (const auto &c : cases) {
        PinchWindow window;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &step = c.steps[i];
            EXPECT_EQ(window.gesture(step.type, step.point, step.value), step.taken) << c.name << ", step " << i;
        }
        EXPECT_DOUBLE_EQ(window.zoomLevel, c.expectedLevel) << c.name;
        EXPECT_FALSE(window.magnification->isTrackingPinch()) << c.name;
    }
}

TEST(PreviewMagnificationTest, PinchesPassWhileTheAreaIsHiddenOrInAnotherWindow)
{
    PinchWindow window;
    // With the area hidden, the events land on the window and no filter takes them.
    window.area->hide();
    EXPECT_FALSE(window.gesture(Qt::BeginNativeGesture, {300, 100}));
    EXPECT_FALSE(window.gesture(Qt::ZoomNativeGesture, {300, 100}, 0.5));
    EXPECT_FALSE(window.gesture(Qt::EndNativeGesture, {300, 100}));
    window.area->show();

    // The catcher serves its own window's area only.
    PinchWindow other;
    // The second window's own catcher is gone, so only the first window's catcher could take these
    // events; it must neither take them nor write its level.
    delete other.magnification;
    EXPECT_FALSE(other.gesture(Qt::BeginNativeGesture, {300, 100}));
    EXPECT_FALSE(other.gesture(Qt::ZoomNativeGesture, {300, 100}, 0.5));
    EXPECT_EQ(window.zoomLevel, 1.0);
    EXPECT_EQ(window.writes, 0);
}

// One 120-unit notch is a tenth of a level, so 1.0 + 0.1 = 1.1, and -240 is two notches, so 1.0 -
// 0.2 = 0.8. Without Ctrl, or over the list, the wheel passes and the level stays.
TEST(PreviewMagnificationTest, ControlWithTheWheelZoomsOverTheAreaOnly)
{
    const struct {
        const char *name;
        QPoint point;
        int angle;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        double expectedLevel;
    } cases[] = {
        {"one notch up", {300, 100}, 120, Qt::ControlModifier, true, 1.1},
        {"two notches down", {300, 100}, -240, Qt::ControlModifier, true, 0.8},
        {"without Ctrl the view scrolls", {300, 100}, 120, Qt::NoModifier, false, 1.0},
        {"over the list", {100, 100}, 120, Qt::ControlModifier, false, 1.0},
    };
    for (const auto &c : cases) {
        PinchWindow window;
        EXPECT_EQ(window.wheel(c.point, c.angle, c.modifiers), c.taken) << c.name;
        EXPECT_DOUBLE_EQ(window.zoomLevel, c.expectedLevel) << c.name;
    }
}

// A web page draws in a widget of the engine's own inside the view; Ctrl with the wheel over
// it zooms the preview as over any other viewer, and never the page by itself.
TEST(PreviewMagnificationTest, ControlWithTheWheelOverAWebPageZoomsThePreview)
{
    PinchWindow window;
    auto *view = new QWebEngineView(window.viewer);
    view->setGeometry(0, 0, 200, 200);
    view->show();
    ASSERT_TRUE(WebPreviewTestSupport::loadHtml(*view->page(), QStringLiteral("<p>Lease</p>")));
    // Waiting for the focus proxy makes sure the engine's drawing widget exists under the point
    // before the wheel is sent.
    ASSERT_TRUE(WebPreviewTestSupport::waitUntil([&] { return view->focusProxy() != nullptr; }));
    EXPECT_TRUE(window.wheel({300, 100}, 120, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(window.zoomLevel, 1.1);
    // The page's own zoom factor stays at 1.0, so only the preview's level changed.
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
}

TEST(PreviewMagnificationTest, TheCatcherGoneLetsPinchesThrough)
{
    PinchWindow window;
    delete window.magnification;
    EXPECT_FALSE(window.gesture(Qt::ZoomNativeGesture, {300, 100}, 0.5));
    EXPECT_EQ(window.zoomLevel, 1.0);
}

// Each view is first set to 1.7. That way a case such as 1.5 shows a real change, and the
// non-finite cases show a reset to 1.0 rather than a kept 1.7. The default font follows as the
// base point size times the level.
TEST(PreviewZoomCenterTest, TheTextViewTakesTheClampedLevel)
{
    const struct {
        double level;
        double expected;
    } cases[] = {
        {3.5, 3.0}, {0.2, 0.5}, {notANumber, 1.0}, {infinity, 1.0}, {1.5, 1.5}, {2.0, 2.0},
    };
    for (const auto &c : cases) {
        PreviewTextView view;
        PreviewZoomCenter::apply(1.7, view);
        PreviewZoomCenter::apply(c.level, view);
        EXPECT_DOUBLE_EQ(view.magnification(), c.expected) << c.level;
        EXPECT_DOUBLE_EQ(view.document()->defaultFont().pointSizeF(), ControlFonts::qtPointSize(PreviewTextView::basePointSize * c.expected))
            << c.level;
    }
}

namespace {

// A view of numbered lines, scrolled so that line 300 stands in the middle.
struct ScrolledTextView {
    PreviewTextView view;

    ScrolledTextView()
    {
        QStringList lines;
        for (int i = 0; i < 600; ++i)
            lines.append(QStringLiteral("line %1 of a text long enough to scroll").arg(i));
        view.setPlainText(lines.join(u'\n'));
        view.resize(500, 400);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        scrollLineToCentre(300);
    }

    void scrollLineToCentre(int line)
    {
        QTextCursor cursor(view.document()->findBlockByNumber(line));
        const int y = view.cursorRect(cursor).center().y();
        // cursorRect is in viewport coordinates, so adding the line's centre and subtracting half
        // the viewport height brings that centre to the middle. For example, a centre at y 700 in
        // a 400-high viewport moves the scroll value by 500.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + y - view.viewport()->height() / 2);
    }

    int centreLine() const { return view.cursorForPosition(view.viewport()->rect().center()).blockNumber(); }
};

}

TEST(PreviewZoomCenterTest, TheLineInTheMiddleStaysInTheMiddle)
{
    for (const double level : {2.0, 0.5, 3.0}) {
        ScrolledTextView text;
        ASSERT_EQ(text.centreLine(), 300);
        PreviewZoomCenter::apply(level, text.view);
        EXPECT_EQ(text.centreLine(), 300) << level;
    }
}

TEST(PreviewZoomCenterTest, TheLineInTheMiddleStaysInTheMiddleWhileALongTextIsStillLaidOut)
{
    // With 20,000 lines the layout stays unfinished for a while, so apply runs on a partly
    // laid-out document.
    QStringList lines;
    for (int i = 0; i < 20'000; ++i)
        lines.append(QStringLiteral("line %1 of a text long enough to scroll").arg(i));
    PreviewTextView view;
    view.setPlainText(lines.join(u'\n'));
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTextCursor cursor(view.document()->findBlockByNumber(300));
    const int scrolled = view.cursorRect(cursor).center().y() - view.viewport()->height() / 2;
    // The scroll range grows as the layout reports its progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.verticalScrollBar()->maximum() >= scrolled; }, 60'000));
    view.verticalScrollBar()->setValue(scrolled);
    const auto centreLine = [&view] {
        // characterAt maps the viewport centre to a document position, and findBlock turns that
        // into a line number.
        return view.document()->findBlock(int(view.characterAt(view.viewport()->rect().center()))).blockNumber();
    };
    ASSERT_EQ(centreLine(), 300);
    // The document's end is not laid out before the zoom, and apply must not force it to be laid
    // out afterwards.
    ASSERT_FALSE(view.isLaidOut(view.document()->characterCount() - 1));
    PreviewZoomCenter::apply(2.0, view);
    EXPECT_FALSE(view.isLaidOut(view.document()->characterCount() - 1));
    // The view goes on to the line as soon as the layout reports the height around it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return centreLine() == 300; }, 60'000)) << centreLine();
}

// 1.0005 lies within a thousandth of 1.0, so the magnification stays exactly 1.0 and the scroll
// position does not move.
TEST(PreviewZoomCenterTest, ALevelWithinOneThousandthChangesNothing)
{
    ScrolledTextView text;
    const int scrolled = text.view.verticalScrollBar()->value();
    PreviewZoomCenter::apply(1.0005, text.view);
    EXPECT_EQ(text.view.magnification(), 1.0);
    EXPECT_EQ(text.view.verticalScrollBar()->value(), scrolled);
}
