/*
 * Registers the shell's tour states. They include the main window while its load never finishes,
 * after a load failure, with a menu open and with the About dialog over it. There is also a
 * settings window shown before any index exists, and the start-up failure view on its own at
 * narrow and wide sizes. mainWindow wires a start-up object to a coroutine. That coroutine either
 * throws the given failure or waits on a gate that completes only when the window is destroyed.
 * The failure texts come from the store and the lock themselves, so each state shows their exact
 * wording.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Shell/AboutDialog.h"
#include "App/Shell/AppMenuBar.h"
#include "App/Shell/EmptySettingsWindow.h"
#include "App/Shell/MainWindow.h"
#include "App/Shell/StartupFailureView.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Shell/VeltoraStartup.h"
#include "App/Shell/WindowCommands.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FileActions.h"
#include "Model/MaroviError.h"
#include "Store/DataFolderLock.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CoroutineWaitList.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The failure a person meets when the data folder is a file, as the store words it.
QString dataFolderFailure()
{
    // Static, so one scratch directory serves every call and is removed when the process exits. A
    // file is written where the data folder should be, only once, and reused after that.
    static QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/marovi-ui-tour-failure-XXXXXX"));
    const QString folder = scratch.filePath(QStringLiteral("Veltora Development"));
    QFile file(folder);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    // The store is expected to refuse the folder and throw, and its message is returned. If the
    // store does open, the object is destroyed at once at the end of the try block.
    try {
        SQLiteIndexStore store(folder + QStringLiteral("/veltora.sqlite3"), false);
    } catch (const MaroviError &error) {
        return error.message();
    }
    // This fallback text is returned when no error is thrown, so the state still has a message to
    // show.
    return QStringLiteral("The store opened a data folder that is a file.");
}

const QString longPath = QStringLiteral(
    "/home/person/Documents/Client Matters/2026/Henderson v. Northwind Logistics/Discovery/Production Set 14/"
    "Marovi data/veltora.sqlite3");

// A failure is thrown from the coroutine body, so it reaches whoever awaits the task. Without a
// failure, the task waits on gate and then yields a null model.
QCoro::Task<std::unique_ptr<VeltoraAppModel>> load(std::shared_ptr<CoroutineWaitList> gate,
                                                    std::optional<QString> failure)
{
    if (failure)
        throw MaroviError(*failure);
    co_await *gate;
    co_return std::unique_ptr<VeltoraAppModel>();
}

// A main window over a start-up object whose load never ends, or ends in the given
// failure; the window owns the start-up object and the commands. openMenu: the object
// name of a menu to show open.
std::unique_ptr<QWidget> mainWindow(std::optional<QString> failure, const char *openMenu = nullptr)
{
    auto *commands = new WindowCommands;
    auto gate = std::make_shared<CoroutineWaitList>();
    // The second callback returns a task that completes immediately.
    auto *startup = new VeltoraStartup(
        [gate, failure] { return load(gate, failure); },
        [](VeltoraAppModel &) { return []() -> QCoro::Task<void> { co_return; }(); });
    auto window = std::make_unique<MainWindow>(*startup, *commands, [](VeltoraAppModel &) { return new QWidget; },
                                               FileActions::desktop());
    // Kept off so that closing the window never deletes it while the unique_ptr still owns it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The commands and the start-up object become children of the window, so they live exactly as
    // long as it does.
    commands->setParent(window.get());
    startup->setParent(window.get());
    window->resize(1080, 720);
    // Starts the load here without awaiting it.
    runDetached(startup->load(), "Opening the tour's index");
    // The load that never ends ends with the window, so that nothing is left waiting for it when
    // the tour ends.
    QObject::connect(window.get(), &QObject::destroyed, [gate] { gate->complete(); });
    if (openMenu) {
        const QString name = QString::fromLatin1(openMenu);
        // Runs after 500 ms with the window as its context. A name that matches no menu leaves the
        // menu bar untouched.
        QTimer::singleShot(500, window.get(), [window = window.get(), name] {
            if (auto *menu = window->appMenuBar()->findChild<QMenu *>(name))
                window->appMenuBar()->setActiveAction(menu->menuAction());
        });
    }
    return window;
}

// The failure of a data folder on a file system that keeps no locks, as the lock words it.
QString withoutFileLocks()
{
    return DataFolderLock::noFileLocksMessage(
        QStringLiteral("/mnt/office-share/Client Matters/Henderson v. Northwind Logistics/Marovi data"));
}

// The default message is computed on every call that omits it, reusing the same scratch file. The
// view gets the long path as its data location.
std::unique_ptr<QWidget> failureAlone(const UiTourContext &context, const QString &appearance, QSize size,
                                      const QString &message = dataFolderFailure())
{
    context.setLook(QStringLiteral("atlas"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("Marovi"), size, VeltoraColors::canvasBackground);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new StartupFailureView(longPath);
    view->setMessage(message);
    layout->addWidget(view);
    return window;
}

}

void registerShellStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("shell"), QStringLiteral("loading-") + appearance,
                 [appearance](const UiTourContext &context) {
                     // The look is set before the window is built.
                     context.setLook(QStringLiteral("atlas"), appearance);
                     return mainWindow(std::nullopt);
                 });
        tour.add(QStringLiteral("shell"), QStringLiteral("failure-") + appearance,
                 [appearance](const UiTourContext &context) {
                     context.setLook(QStringLiteral("atlas"), appearance);
                     return mainWindow(dataFolderFailure());
                 });
    }
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("shell"), QStringLiteral("settings-before-the-index-") + appearance,
                 [appearance](const UiTourContext &context) -> std::unique_ptr<QWidget> {
                     context.setLook(QStringLiteral("atlas"), appearance);
                     return std::make_unique<EmptySettingsWindow>();
                 });
    }
    tour.add(QStringLiteral("shell"), QStringLiteral("failure-long-path-narrow"), [](const UiTourContext &context) {
        return failureAlone(context, QStringLiteral("dark"), QSize(560, 520));
    });
    tour.add(QStringLiteral("shell"), QStringLiteral("failure-long-path-wide"), [](const UiTourContext &context) {
        return failureAlone(context, QStringLiteral("light"), QSize(1200, 700));
    });
    tour.add(QStringLiteral("shell"), QStringLiteral("failure-without-file-locks-narrow-light"),
             [](const UiTourContext &context) {
                 return failureAlone(context, QStringLiteral("light"), QSize(560, 520), withoutFileLocks());
             });
    tour.add(QStringLiteral("shell"), QStringLiteral("failure-without-file-locks-dark"), [](const UiTourContext &context) {
        return failureAlone(context, QStringLiteral("dark"), QSize(1200, 700), withoutFileLocks());
    });
    for (const char *menu : {"menu.file", "menu.edit", "menu.view", "menu.help"}) {
        // State names replace the dots with dashes, as in menu-file.
        tour.add(QStringLiteral("shell"), QString::fromLatin1(menu).replace(u'.', u'-'),
                 [menu](const UiTourContext &context) {
                     context.setLook(QStringLiteral("atlas"), QStringLiteral("dark"));
                     return mainWindow(std::nullopt, menu);
                 });
    }
    tour.add(QStringLiteral("shell"), QStringLiteral("about-light"), [](const UiTourContext &context) {
        context.setLook(QStringLiteral("atlas"), QStringLiteral("light"));
        auto window = mainWindow(std::nullopt);
        // The dialog opens over the window 300 ms later, and not at all if the window is gone by
        // then.
        QTimer::singleShot(300, window.get(), [window = window.get()] { AboutDialog::openOver(window); });
        return window;
    });
}
