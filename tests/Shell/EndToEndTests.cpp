/*
 * Runs the whole application through its live startup on a fresh data folder. It opens a window,
 * adds a folder through the real folder dialog, and waits for indexing to finish. It then types a
 * query that only one file holds and checks that this file is listed, selected and previewed,
 * before quitting and tearing down. The application's exit is replaced by a counter so the test
 * can watch the quit, and the debug console is appended to failure output.
 */
#include "Shell/ShellFixture.h"

#include "App/Preview/PreviewPaneModel.h"
#include "App/Search/SearchViewModel.h"
#include "App/Shell/ContentView.h"
#include "App/Shell/WindowContent.h"
#include "App/Views/FolderChooser.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Search/SearchFieldView.h"
#include "Indexing/IndexCoordinator.h"
#include "Support/DebugConsole.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Joins the console messages one per line after a leading newline, so they start on a fresh line
// after the streamed failure message.
std::string consoleText(VeltoraAppModel &model)
{
    QStringList lines;
    for (const DebugLogEntry &entry : model.debugConsole().entries())
        lines << entry.message;
    return ("\n" + lines.join(u'\n')).toStdString();
}

// The environment's makeModel hook expects a coroutine task, so construction is wrapped in one
// that returns the model at once.
QCoro::Task<std::unique_ptr<VeltoraAppModel>> buildModel(const TemporaryFolder *folder, AppPreferences *preferences)
{
    co_return makeTestModel(*folder, *preferences);
}

// What a person does on a fresh data folder: the window opens, they add a folder through
// the folder chooser, indexing runs in worker processes, they type a word only one file
// holds, and that file is listed and previewed. Then they quit.
TEST(EndToEnd, AFolderAddedIsIndexedFoundAndPreviewed)
{
    TemporaryFolder data;
    TemporaryFolder documents;
    // Documents are indexed from the start; plain text waits until the person switches it on.
    const QString folder = documents.filePath(QStringLiteral("Cases"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/text-pages.pdf"), folder + QStringLiteral("/answer.pdf")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/docx/libreoffice-stories.docx"),
                            folder + QStringLiteral("/stories.docx")));

    AppPreferences preferences(data.filePath(QStringLiteral("settings.json")));
    // Counts exit requests in place of ending the process, so termination can be observed and the
    // test can still clean up.
    int exits = 0;
    VeltoraApp::Environment environment;
    environment.makeModel = [&data, &preferences] { return buildModel(&data, &preferences); };
    environment.startModel = VeltoraStartup::liveStarter();
    environment.makeContent = [&preferences](VeltoraAppModel &model) { return WindowContent::make(model, preferences); };
    RecordingFileActions fileActions;
    environment.fileActions = &fileActions;
    environment.exit = [&exits] { ++exits; };
    // Keeps the application from taking over the test process's termination signals.
    environment.handleTerminationSignals = false;
    auto app = std::make_unique<VeltoraApp>(preferences, std::move(environment));

    MainWindow *window = app->openWindow();
    ASSERT_TRUE(waitUntil([&] { return window->page() == MainWindow::Page::content; }));
    auto *content = window->findChild<ContentView *>();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->isShowingWelcome());

    // The task must be held while the dialog is answered. It becomes ready only after the dialog
    // returns and the folder has been added.
    QCoro::Task<void> adding = content->addFolder();
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = content->findChild<QFileDialog *>(QLatin1String(FolderChooser::dialogName));
        return dialog != nullptr;
    }));
    dialog->selectFile(folder);
    // The call goes through QDialog's public accept, which still dispatches to the file dialog's
    // own override.
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return adding.isReady(); }));

    VeltoraAppModel &model = *app->startup().model();
    // Both copied documents must be indexed and indexing idle. On failure, the count and the
    // console text show how far it got.
    ASSERT_TRUE(waitUntil([&] {
        const IndexHealth &health = model.coordinator().health();
        return !health.isIndexing && health.indexedDocumentCount == 2;
    })) << "indexed " << model.coordinator().health().indexedDocumentCount << consoleText(model);
    EXPECT_FALSE(content->isShowingWelcome());

    auto *field = content->resultsView()->header()->searchField()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("summons"));
    // The committed query is checked together with the row count, because rows from an earlier
    // partial query could also number one.
    ASSERT_TRUE(waitUntil([&] {
        const QList<SearchResult> &rows = content->displayedResults().rows;
        return model.search().committedQuery() == QStringLiteral("summons") && rows.size() == 1;
    }));
    EXPECT_EQ(content->displayedResults().rows.first().fileName, QStringLiteral("answer.pdf"));

    // No row is clicked: the test expects a selection to appear by itself once the single result
    // is shown.
    ASSERT_TRUE(waitUntil([&] { return content->selectedResult().has_value(); }));
    EXPECT_EQ(content->selectedResult()->fileName, QStringLiteral("answer.pdf"));
    EXPECT_TRUE(waitUntil([&] {
        return content->previewPane().previewText().contains(QStringLiteral("summons"));
    }));

    app->requestTermination();
    EXPECT_TRUE(waitUntil([&] { return exits == 1; }));
    // Preview tasks still running are drained before the application is destroyed, so none
    // outlives the objects it uses.
    while (content->runningPreviewTasks() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    app.reset();
    settleAfterApplication();
}

}
