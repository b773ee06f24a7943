/*
 * Runs two end-to-end checks on an X display whose clients have no OpenGL. The first builds a
 * VeltoraApp in this process over temporary folders with a real model and live starter. It indexes
 * a copied Word fixture, searches for it, checks that the preview falls back to extracted text
 * under the off-reason sentence, then quits with Ctrl+Q. The second launches the built executable
 * as a child process with isolated data and XDG folders plus the start-up probe variable. It
 * requires a normal exit with code 0 and a content timing line on standard output.
 */
#include "Shell/ShellFixture.h"

#include "App/Preview/FormattedDocumentPreview.h"
#include "App/Preview/FormattedPreviewStatusLine.h"
#include "App/Preview/SearchableTextPreview.h"
#include "App/Preview/WebPreviewAvailability.h"
#include "App/Search/SearchViewModel.h"
#include "App/Shell/ContentView.h"
#include "App/Shell/StartupProbe.h"
#include "App/Shell/WindowContent.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Search/SearchFieldView.h"
#include "Indexing/IndexCoordinator.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

// These run only on a real X server whose clients can make no OpenGL context (their own CTest
// entry starts one and turns Qt's GL integration off), as over ssh -X or without Mesa's drivers:
// a window drawn through OpenGL there ends the process at its first paint.

namespace {

// Expected from both WebPreviewAvailability::offReason and the preview's status line, so the two
// must report identical text.
const QString withoutOpenGL = QStringLiteral("Formatted previews are off because this display offers no OpenGL.");

// Wraps the synchronous makeTestModel in a coroutine to fit makeModel's task shape; taking
// pointers keeps the frame from holding references, but the folder and preferences must still
// outlive the task.
QCoro::Task<std::unique_ptr<VeltoraAppModel>> buildModel(const TemporaryFolder *folder, AppPreferences *preferences)
{
    co_return makeTestModel(*folder, *preferences);
}

}

// The main window over a real index: it shows, a Word file found by a word it holds previews as
// its text under the sentence that says why, and Ctrl+Q ends the application.
TEST(WithoutOpenGLOnX11, AWordFilePreviewsAsTextUnderTheSentenceAndCtrlQQuits)
{
    // Fails at once on any other platform, since everything below assumes xcb.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TemporaryFolder data;
    TemporaryFolder documents;
    const QString folder = documents.filePath(QStringLiteral("Reports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/docx/report.docx"),
                            folder + QStringLiteral("/report.docx")));

    // The settings file sits in the temporary data folder, so the test never reads or writes the
    // user's own preferences.
    AppPreferences preferences(data.filePath(QStringLiteral("settings.json")));
    int exits = 0;
    VeltoraApp::Environment environment;
    environment.makeModel = [&data, &preferences] { return buildModel(&data, &preferences); };
    environment.startModel = VeltoraStartup::liveStarter();
    environment.makeContent = [&preferences](VeltoraAppModel &model) { return WindowContent::make(model, preferences); };
    RecordingFileActions fileActions;
    environment.fileActions = &fileActions;
    // Exit only counts, so this process keeps running and can check that Ctrl+Q ended the
    // application exactly once.
    environment.exit = [&exits] { ++exits; };
    // Signal handling is off so this test process's SIGINT and SIGTERM dispositions stay
    // untouched.
    environment.handleTerminationSignals = false;
    auto app = std::make_unique<VeltoraApp>(preferences, std::move(environment));

    MainWindow *window = app->openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitUntil([&] { return window->page() == MainWindow::Page::content; }));
    EXPECT_EQ(WebPreviewAvailability::offReason(), withoutOpenGL);
    auto *content = window->findChild<ContentView *>();
    ASSERT_NE(content, nullptr);

    VeltoraAppModel &model = *app->startup().model();
    // The wait below needs the task finished, indexing idle and exactly one document, because
    // Reports holds only report.docx.
    QCoro::Task<void> adding = model.coordinator().addRoot(folder, IndexingMode::folder);
    ASSERT_TRUE(waitUntil([&] {
        const IndexHealth &health = model.coordinator().health();
        return adding.isReady() && !health.isIndexing && health.indexedDocumentCount == 1;
    })) << "indexed " << model.coordinator().health().indexedDocumentCount;

    // Typing goes into the line edit inside the search field, as a person would; the query commits
    // asynchronously, so the wait checks the committed text, a single row and a selection.
    auto *field = content->resultsView()->header()->searchField()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("revenue"));
    ASSERT_TRUE(waitUntil([&] {
        return model.search().committedQuery() == QStringLiteral("revenue")
               && content->displayedResults().rows.size() == 1 && content->selectedResult().has_value();
    }));
    EXPECT_EQ(content->selectedResult()->fileName, QStringLiteral("report.docx"));

    FormattedDocumentPreview *preview = nullptr;
    // The preview is created asynchronously, so it is polled until its text viewer shows a phrase
    // from the fixture.
    ASSERT_TRUE(waitUntil([&] {
        preview = window->findChild<FormattedDocumentPreview *>();
        return preview && preview->isVisible()
               && preview->textViewer()->shownText().contains(QStringLiteral("Revenue grew strongly"));
    }));
    EXPECT_EQ(preview->state(), FormattedDocumentPreview::State::extractedText);
    EXPECT_EQ(preview->statusLine()->text(), withoutOpenGL);
    EXPECT_TRUE(preview->statusLine()->isVisible());
    EXPECT_TRUE(preview->textViewer()->isVisible());
    // No web view exists at all, because painting one through OpenGL here would end the process.
    EXPECT_EQ(preview->webView(), nullptr);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Sent to the native window handle so the application's Ctrl+Q shortcut receives it.
    QTest::keySequence(window->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(waitUntil([&] { return exits == 1; }));
    // Running preview tasks are drained first, so app.reset() destroys the application with none
    // still in flight.
    while (content->runningPreviewTasks() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Reset before data and preferences leave scope, since makeModel and makeContent captured them
    // by reference.
    app.reset();
    settleAfterApplication();
}

// The application's own process, from its entry on: it draws its window, loading screen and then
// content, and ends with status 0 when the start-up probe asks it to quit.
TEST(WithoutOpenGLOnX11, TheApplicationDrawsItsWindowAndEnds)
{
    TemporaryFolder data;
    TemporaryFolder home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The data folder and all three XDG folders point into temporaries, so the child touches no
    // real user files.
    environment.insert(QStringLiteral("VELTORA_DATA_DIR"), data.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    environment.insert(QString::fromLatin1(StartupProbe::variable), QStringLiteral("1"));
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(MAROVI_APPLICATION_EXECUTABLE), {});
    ASSERT_TRUE(application.waitForStarted());
    // Two minutes covers launch, loading and the probe's quit on a slow display.
    ASSERT_TRUE(application.waitForFinished(120'000)) << "the application did not end";
    const QString output = QString::fromUtf8(application.readAllStandardOutput());
    const QString errors = QString::fromUtf8(application.readAllStandardError());
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(application.exitCode(), 0) << errors.toStdString();
    // The probe's " content-ms " line shows the content page was actually reached before exit.
    EXPECT_TRUE(output.contains(QStringLiteral(" content-ms "))) << output.toStdString() << errors.toStdString();
}
