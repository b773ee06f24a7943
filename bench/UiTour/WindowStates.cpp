/*
 * Registers the main-window and command-bar states. mainWindow builds the window's content over a
 * model of its own, on the fixture's index or a fresh empty one. It can wait for the indexed roots
 * and for a finished search, then hands the content to an optional hook. commandBar shows the bar
 * alone in a TourWindow. The first-size and restarted-wide states share column settings through
 * the preferences, and the export-menu state opens its menu on a timer.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Search/SearchViewModel.h"
#include "App/Shell/CommandBarView.h"
#include "App/Shell/ContentView.h"
#include "App/Shell/MainWindow.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/FileTypeGroup.h"
#include "Model/FileTypePreferences.h"
#include "Store/SQLiteIndexStore.h"
#include "Views/ViewTestSupport.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// With the defaults, {appearance} shows the sidebar and hides the console; {"light", true, true}
// shows both.
struct WindowLook {
    QString appearance;
    bool sidebar = true;
    bool console = false;
};

// The main window's content over a composition root of its own on the fixture's index (or,
// with `empty`, on an index of nothing); the root goes with the window, after the content.
// With `roots`, the indexed location is read (no scan starts); with `query`, it is searched
// and its rows shown.
std::unique_ptr<QWidget> mainWindow(const UiTourContext &context, const WindowLook &look, QSize size, bool roots,
                                    const QString &query, const std::function<void(ContentView &)> &then = {},
                                    bool empty = false)
{
    context.setLook(QStringLiteral("atlas"), look.appearance);
    context.preferences.setBool(QStringLiteral("veltora.sidebarVisible"), look.sidebar);
    context.preferences.setBool(QStringLiteral("veltora.debugConsoleVisible"), look.console);
    auto window = std::make_unique<QWidget>();
    // A temporary folder is made for every window, even when the fixture's index is used. It is
    // deleted only when the window is destroyed, so an empty database lives as long as its window.
    auto *emptyFolder = new QTemporaryDir();
    QObject::connect(window.get(), &QObject::destroyed, [emptyFolder] { delete emptyFolder; });
    const QString database = empty ? emptyFolder->filePath(QStringLiteral("veltora.sqlite3"))
                                   : context.fixture.databasePath;
    auto fileTypes = std::make_unique<FileTypePreferences>(context.preferences);
    // Plain-text files are switched on in the preferences before the model takes ownership of
    // them.
    fileTypes->setEnabled(true, FileTypeGroup::plainText);
    auto *model = new VeltoraAppModel(std::make_shared<SQLiteIndexStore>(database, false),
                                      StandardExtractionRegistry::make(true), std::move(fileTypes),
                                      context.preferences);
    window->setWindowTitle(QStringLiteral("Marovi"));
    auto *content = new ContentView(*model, context.preferences, window.get());
    // The model joins the window's children after the content, so the window deletes the content
    // first and the model after it.
    model->setParent(window.get());
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->resize(size);
    if (roots) {
        // The object returned by refreshRoots is held in a local variable until the wait below
        // ends.
        auto refreshing = model->coordinator().refreshRoots();
        waitUntil([model] { return !model->coordinator().roots().isEmpty(); });
    }
    if (!query.isEmpty()) {
        model->search().setQuery(query);
        // The wait ends only once no search task runs, the committed query is the one just set and
        // the duplicate lookup has finished, so the rows are complete when the hook runs.
        waitUntil([model, query] {
            return !model->search().hasSearchTask() && model->search().committedQuery() == query
                   && !model->search().isLookingUpDuplicates();
        });
    }
    // The hook runs only after the roots and rows have arrived.
    if (then)
        then(*content);
    return window;
}

// The command bar alone, as wide as asked.
std::unique_ptr<QWidget> commandBar(const UiTourContext &context, const QString &appearance, AppAppearance shown,
                                    int width, bool selection)
{
    // The appearance argument sets the palette. shown is only the choice the bar displays, so
    // "system" can appear under a light palette.
    context.setLook(QStringLiteral("ember"), appearance);
    auto window = std::make_unique<TourWindow>(QStringLiteral("Command bar"), QSize(width, 120),
                                               VeltoraColors::canvasBackground);
    auto *bar = new CommandBarView(context.preferences);
    bar->setPanelTitle(QStringLiteral("Files in Quarterly reports and engagement letters of 2024"));
    bar->setAppearance(shown);
    // One flag drives both the selection state and whether results can be exported.
    bar->setHasSelection(selection);
    bar->setCanExportResults(selection);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    // The stretch keeps the bar at the top of the 120-pixel-high window.
    layout->addStretch();
    return window;
}

}

void registerWindowStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("window"), QStringLiteral("results-") + appearance,
                 [appearance](const UiTourContext &context) {
                     // Searches "report" and selects the third row only when there are more than
                     // two rows.
                     return mainWindow(context, {appearance}, QSize(1480, 900), true, QStringLiteral("report"),
                                       [](ContentView &content) {
                                           const QList<SearchResult> &rows = content.displayedResults().rows;
                                           if (rows.size() > 2)
                                               content.selectResult(rows.at(2));
                                       });
                 });
    }
    // At its first size the window narrows Name to fit; the person shows the Size column there,
    // which saves the columns. Started again in a wide window, it gives Name its room back.
    const auto firstSize = [](const UiTourContext &context, const QString &appearance) {
        // Removing the saved columns makes every run start from the default layout.
        context.preferences.removeValue(ContentView::columnCustomizationKey);
        std::unique_ptr<QWidget> window = mainWindow(context, {appearance}, MainWindow::defaultSize, true,
                                                     QStringLiteral("report"));
        // The window is shown here, before the tour shows it again, and given 500 ms after
        // exposure so it fits its columns before the Size column is added.
        window->show();
        if (QTest::qWaitForWindowExposed(window.get()))
            QTest::qWait(500);
        // findChild returns the first results table in the window, and the code relies on one
        // being there.
        window->findChild<ResultsTableView *>()->setColumnShown(ResultsColumn::size, true);
        return window;
    };
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("window"), QStringLiteral("first-size-") + appearance,
                 [appearance, firstSize](const UiTourContext &context) { return firstSize(context, appearance); });
        tour.add(QStringLiteral("window"), QStringLiteral("restarted-wide-") + appearance,
                 [appearance, firstSize](const UiTourContext &context) {
                     // The first-size window is built and destroyed at once, only to leave its
                     // column settings saved. The new, wider window then starts from those
                     // settings.
                     firstSize(context, appearance).reset();
                     return mainWindow(context, {appearance}, QSize(1600, 900), true, QStringLiteral("report"));
                 });
    }
    tour.add(QStringLiteral("window"), QStringLiteral("welcome-dark"), [](const UiTourContext &context) {
        // The last argument selects the empty index, with no roots read and no query, so the
        // content has nothing indexed.
        return mainWindow(context, {QStringLiteral("dark")}, QSize(1280, 800), false, QString(), {}, true);
    });
    tour.add(QStringLiteral("window"), QStringLiteral("toast-and-console-light"), [](const UiTourContext &context) {
        return mainWindow(context, {QStringLiteral("light"), true, true}, QSize(1280, 900), true, QStringLiteral("lease"),
                          [](ContentView &content) { content.toast().show(QStringLiteral("Exported 200 results")); });
    });
    tour.add(QStringLiteral("window"), QStringLiteral("no-sidebar-minimum-dark"), [](const UiTourContext &context) {
        return mainWindow(context, {QStringLiteral("dark"), false}, QSize(1080, 720), true, QStringLiteral("report"));
    });
    const std::vector<std::pair<QString, AppAppearance>> looks {
        {QStringLiteral("light"), AppAppearance::light},
        {QStringLiteral("dark"), AppAppearance::dark},
        {QStringLiteral("system"), AppAppearance::system},
    };
    for (const auto &[name, shown] : looks) {
        // The structured bindings are copied into init-captures, since C++17 lambdas cannot
        // capture them directly. Only the "dark" state gets a dark palette.
        tour.add(QStringLiteral("commandbar"), name, [shown = shown, name = name](const UiTourContext &context) {
            return commandBar(context, name == QStringLiteral("dark") ? QStringLiteral("dark") : QStringLiteral("light"),
                              shown, 1200, true);
        });
    }
    tour.add(QStringLiteral("commandbar"), QStringLiteral("narrow-no-selection-dark"),
             [](const UiTourContext &context) {
                 return commandBar(context, QStringLiteral("dark"), AppAppearance::dark, 560, false);
             });
    tour.add(QStringLiteral("commandbar"), QStringLiteral("export-menu-light"), [](const UiTourContext &context) {
        auto window = commandBar(context, QStringLiteral("light"), AppAppearance::light, 900, false);
        auto *bar = window->findChild<CommandBarView *>();
        // The menu opens 400 ms after the call, within the tour's 1.5-second wait, so it is open
        // when the screen is grabbed. It drops from the button's bottom-left corner. The timer
        // belongs to the window, so it never fires once the window is gone.
        QTimer::singleShot(400, window.get(), [bar] {
            QToolButton *button = bar->exportButton();
            button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
        return window;
    });
}
