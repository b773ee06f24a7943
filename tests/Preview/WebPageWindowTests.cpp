#include "WebPreviewTestSupport.h"

#include "App/Preview/WebPageWindow.h"
#include "App/Preview/WebPreviewAvailability.h"
#include "App/Preview/WebPreviewCoordinator.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using WebPreviewTestSupport::waitUntil;

QCoro::Task<WebPreviewContent> memoPage(QUrl)
{
    co_return WebPreviewContent::html(QStringLiteral("<p>The memo is filed.</p>"));
}

}

// A window is made for pages only where pages may show: where the window could not be composed
// for want of OpenGL, it stays a plain window, which needs none.
TEST(WebPageWindow, AWindowIsMadeForPagesOnlyWhereTheyMayShow)
{
    for (const bool openGL : {true, false}) {
        WebPreviewAvailability::setOpenGLAvailable(openGL);
        QWidget window;
        WebPageWindow::prepare(window);
        WebPreviewAvailability::setOpenGLAvailable(std::nullopt);
        EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("webPageWindow.textureChild")) != nullptr, openGL)
            << (openGL ? "with OpenGL" : "without OpenGL");
    }
}

// Runs only on a real X server (its own CTest entry starts one): the offscreen platform never
// switches a window's composition, and no window manager stands between the window and the
// keyboard focus there. A window shown before its first page, as the main window is: the page
// comes, the window stays the same native window, keeps the keyboard focus and its shortcuts.
TEST(WebPageWindowOnX11, AWindowMadeForPagesStaysActiveWithItsShortcutsWhenItsFirstPageShows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    WebPageWindow::prepare(window);
    auto *results = new QLineEdit(QStringLiteral("memo"), &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(results);
    auto *quit = new QAction(QStringLiteral("Quit"), &window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    window.addAction(quit);
    QSignalSpy quitTriggered(quit, &QAction::triggered);
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
    results->setFocus();
    const WId shownAs = window.winId();

    WebPreviewConfiguration configuration;
    configuration.loadContent = &memoPage;
    WebPreviewCoordinator coordinator(configuration, [](qsizetype, std::optional<qsizetype>) {});
    QWebEngineView *view = coordinator.makeView(&window);
    layout->addWidget(view, 1);
    QSignalSpy loaded(&coordinator, &WebPreviewCoordinator::pageFinished);
    coordinator.update(QUrl::fromLocalFile(QStringLiteral("/memo.html")), QString(), {},
                       PreviewNavigationAction::restart, 0, 1.0, *view);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
    // A focus change the X server reports comes as an event: give it time to arrive.
    QTest::qWait(500);

    EXPECT_EQ(window.winId(), shownAs);
    EXPECT_TRUE(window.isActiveWindow());
    QTest::keySequence(window.windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(quitTriggered.size(), 1);
}
