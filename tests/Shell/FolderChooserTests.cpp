/*
 * Checks that FolderChooser::chooseDirectory opens a directory-only open dialog under the given
 * window, with the given accept label. The window title is that label when no message is given,
 * and the message otherwise. Its task yields the chosen path when the dialog is accepted and
 * nullopt when Escape cancels it, and no dialog remains under the window afterwards.
 */
#include "App/Views/FolderChooser.h"
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"

#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The dialog is found by its object name, so this returns null once the dialog has been deleted.
QFileDialog *openChooser(QWidget &window)
{
    return window.findChild<QFileDialog *>(QLatin1String(FolderChooser::dialogName));
}

TEST(FolderChooser, OffersOneFolderAndAnswersWithItOrNothing)
{
    TemporaryFolder folder;
    const QString chosen = folder.filePath(QStringLiteral("Cases"));
    // Writing a file under Cases also creates the folder, so there is a real directory to select.
    folder.write(QStringLiteral("Cases/brief.txt"), "brief");
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char *name;
        std::optional<QString> message;
        QString title;
        std::function<void(QFileDialog *)> answer;
        std::optional<QString> result;
    };
    const std::vector<Case> cases {
        {"chosen, with no message line", std::nullopt, QStringLiteral("Index Folder"),
         [&chosen](QFileDialog *dialog) {
             dialog->selectFile(chosen);
             static_cast<QDialog *>(dialog)->accept();
         },
         chosen},
        {"cancelled with Escape", QStringLiteral("Choose a folder to index"),
         QStringLiteral("Choose a folder to index"),
         [](QFileDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case &test : cases) {
        QCoro::Task<std::optional<QString>> choice
            = FolderChooser::chooseDirectory(&window, QStringLiteral("Index Folder"), test.message);
        QFileDialog *dialog = openChooser(window);
        ASSERT_NE(dialog, nullptr) << test.name;
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory) << test.name;
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly)) << test.name;
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen) << test.name;
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Index Folder")) << test.name;
        EXPECT_EQ(dialog->windowTitle(), test.title) << test.name;
        // The answer is posted with a zero timer, so it runs only once awaitInEventLoop spins the
        // loop. With the dialog as its context, the timer is dropped if the dialog goes first.
        QTimer::singleShot(0, dialog, [dialog, answer = test.answer] { answer(dialog); });
        EXPECT_EQ(awaitInEventLoop(std::move(choice)), test.result) << test.name;
        // Deferred deletions are flushed, so the next check sees whether the dialog was actually
        // scheduled for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(openChooser(window), nullptr) << test.name;
    }
}

}
