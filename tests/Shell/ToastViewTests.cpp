/*
 * Checks that the toast's slide ends with the toast centred horizontally and within 8 pixels of
 * the host's bottom margin, even when the host is resized while the animation runs. The model
 * sleeps through manual wakes, so no hide timer fires during the test. The host is a child widget,
 * so its resize takes effect at once, and the test waits up to a minute for the animation group to
 * stop.
 */
#include "App/Shell/ToastModel.h"
#include "App/Shell/ToastView.h"
#include "Support/ManualWakes.h"

#include <QParallelAnimationGroup>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(ToastView, ASlideUnderWayEndsCentredInAHostResizedMeanwhile)
{
    ManualWakes wakes;
    ToastModel model(wakes.sleep());
    QWidget window;
    window.resize(1300, 800);
    // A child is resized at once, while the slide is sure to be under way.
    QWidget host(&window);
    host.setGeometry(0, 0, 800, 500);
    ToastView toast(&model, &host);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    model.show(QStringLiteral("Copied file info"));
    auto *transition = toast.findChild<QParallelAnimationGroup *>();
    ASSERT_NE(transition, nullptr);
    ASSERT_EQ(transition->state(), QAbstractAnimation::Running);
    host.resize(1200, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return transition->state() == QAbstractAnimation::Stopped; }, 60'000));

    EXPECT_EQ(toast.geometry().left(), (host.width() - toast.width()) / 2);
    EXPECT_NEAR(toast.geometry().bottom(), host.height() - ToastView::bottomMargin, 8);
}

}
