/*
 * Checks that Sheet::present shows a dialog window-modal to its window and that Sheet::finished
 * yields its result code on accept or reject, or no value when the dialog is deleted unfinished,
 * with the dialog gone afterwards.
 */
#include "App/Views/Sheet.h"
#include "Support/AwaitInEventLoop.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(Sheet, OpensModalToItsWindowAndAnswersWhenItFinishesOrGoes)
{
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char *name;
        std::function<void(QDialog *)> end;
        std::optional<int> result;
    };
    const std::vector<Case> cases {
        {"accepted", [](QDialog *dialog) { dialog->accept(); }, QDialog::Accepted},
        {"rejected", [](QDialog *dialog) { dialog->reject(); }, QDialog::Rejected},
        {"destroyed unfinished", [](QDialog *dialog) { delete dialog; }, std::nullopt},
    };
    for (const Case &test : cases) {
        auto *dialog = new QDialog(&window);
        const QPointer<QDialog> guard(dialog);
        Sheet::present(dialog);
        EXPECT_TRUE(dialog->isVisible()) << test.name;
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << test.name;
        QCoro::Task<std::optional<int>> finished = Sheet::finished(dialog);
        // The ending is queued, so it runs only once awaitInEventLoop spins the loop with finished
        // already waiting; using the dialog as the context drops the call if the dialog is already
        // gone.
        QTimer::singleShot(0, dialog, [dialog, end = test.end] { end(dialog); });
        EXPECT_EQ(awaitInEventLoop(std::move(finished)), test.result) << test.name;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()) << test.name << ": a finished sheet is deleted";
    }
}

}
