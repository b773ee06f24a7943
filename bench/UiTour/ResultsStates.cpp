/*
 * Registers the result list states. Each is a ResultsTableView in its own window over a
 * SearchViewModel that reads the fixture's SQLite database. The view is searched for a word and
 * then adjusted, filtered or given an open menu. resultList() builds the window, model and view
 * and connects the model's result changes to the view, and searchAndWait() pumps events until the
 * search has settled. States that must picture work in progress hold the user-initiated pool
 * through a PoolHoldOwner parented to the window, so the hold lasts until the window deletes its
 * children. Menus pop up from timers 400 ms after the state is built.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Search/SearchViewModel.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "Store/SQLiteIndexStore.h"
#include "Views/ViewTestSupport.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keeps the pool of work a person waits on busy for as long as the window stands, so that
// a search or a page that starts stays in the picture.
class PoolHoldOwner final : public QObject {
public:
    explicit PoolHoldOwner(QObject *parent)
        : QObject(parent)
    {
    }
    // The hold is a member, so it is taken when the owner is constructed and released when the
    // owner is deleted with its parent.
    UserInitiatedPoolHold hold;
};

// The window owns the model and the view; the two raw pointers are valid only while the window
// lives.
struct Built {
    std::unique_ptr<QWidget> window;
    SearchViewModel *search = nullptr;
    ResultsTableView *view = nullptr;
};

// The result list in a window of its own over the fixture's index, its search model going
// with it; `query` is searched and its rows shown as the window derives them.
// With `holdPool`, the pool is held from before the search model is made until after it
// is gone, so no work of the model waits in the pool past the model.
Built resultList(const UiTourContext &context, const QString &appearance, QSize size, bool hasRoots = true,
                 bool holdPool = false)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    Built built;
    built.window = std::make_unique<TourWindow>(QStringLiteral("Results"), size, VeltoraColors::tableBackground);
    if (holdPool)
        new PoolHoldOwner(built.window.get());
    const QString path = context.fixture.databasePath;
    built.search = new SearchViewModel(std::make_shared<SQLiteIndexStore>(path, true), nullptr,
                                       std::make_shared<SQLiteIndexStore>(path, true), &context.console,
                                       context.preferences);
    built.search->setParent(built.window.get());
    built.view = new ResultsTableView(built.search, &context.console);
    built.view->setHasIndexedRoots(hasRoots);
    auto *layout = new QVBoxLayout(built.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(built.view);
    // Each results change replaces the view's rows with the model's current list, passing its size
    // as the total. The view is the connection's context, so the connection ends with the view.
    QObject::connect(built.search, &SearchViewModel::resultsChanged, built.view, [search = built.search,
                                                                                 view = built.view] {
        view->setDisplayedResults(search->results(), search->results().size());
    });
    return built;
}

void searchAndWait(SearchViewModel *search, const QString &query)
{
    search->setQuery(query);
    QElapsedTimer elapsed;
    elapsed.start();
    // Loops until no search task is running and the committed query equals the one just set,
    // handling events for up to 20 ms per pass. After 30 000 ms it returns anyway, leaving the
    // model as it stands.
    while ((search->hasSearchTask() || search->committedQuery() != query) && elapsed.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Opens the menu under the button once the window is on screen.
void popUpLater(QWidget *window, QWidget *anchor, QMenu *menu)
{
    // With the window as context, the call is dropped if the window is deleted within the 400 ms.
    QTimer::singleShot(400, window, [anchor, menu] {
        emit menu->aboutToShow();
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    });
}

}

void registerResultsStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("results"), QStringLiteral("200-of-450-") + appearance,
                 [appearance](const UiTourContext &context) {
                     Built built = resultList(context, appearance, QSize(1280, 760));
                     searchAndWait(built.search, QStringLiteral("report"));
                     built.view->setColumnShown(ResultsColumn::size, true);
                     // value(2) gives the third result, or a default-constructed one when there
                     // are fewer than three.
                     built.view->setSelectedResultID(built.search->results().value(2).id);
                     built.view->setIndexing(true);
                     return std::move(built.window);
                 });
        tour.add(QStringLiteral("results"), QStringLiteral("no-index-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return resultList(context, appearance, QSize(1000, 600), false).window;
                 });
        tour.add(QStringLiteral("results"), QStringLiteral("no-results-") + appearance,
                 [appearance](const UiTourContext &context) {
                     Built built = resultList(context, appearance, QSize(1000, 600));
                     searchAndWait(built.search, QStringLiteral("zeppelin"));
                     return std::move(built.window);
                 });
    }
    tour.add(QStringLiteral("results"), QStringLiteral("narrow-long-names-dark"), [](const UiTourContext &context) {
        Built built = resultList(context, QStringLiteral("dark"), QSize(700, 640));
        searchAndWait(built.search, QStringLiteral("report"));
        // A copy of the results is edited and given straight to the view, so the model's own rows
        // keep their names; a later resultsChanged would replace these rows with the model's list.
        QList<SearchResult> rows = built.search->results();
        for (SearchResult &row : rows) {
            row.fileName = QStringLiteral("A very long file name of a quarterly report that never seems to end ")
                           + row.fileName;
            row.ocrMatchExpression = QStringLiteral("rep0rt");
        }
        built.view->setDisplayedResults(rows, rows.size());
        built.view->setSelectedResultID(rows.value(1).id);
        return std::move(built.window);
    });
    tour.add(QStringLiteral("results"), QStringLiteral("narrowed-no-results-light"), [](const UiTourContext &context) {
        Built built = resultList(context, QStringLiteral("light"), QSize(1000, 600));
        searchAndWait(built.search, QStringLiteral("report"));
        built.view->setResultNameFilter(QStringLiteral("zeppelin"));
        // After the name filter is set, the view is given an empty list with a total of 0 instead
        // of the model's rows.
        built.view->setDisplayedResults({}, 0);
        return std::move(built.window);
    });
    tour.add(QStringLiteral("results"), QStringLiteral("searching-dark"), [](const UiTourContext &context) {
        // Holds the pool and sets the query without waiting, so the window is returned while the
        // search has only just been started.
        Built built = resultList(context, QStringLiteral("dark"), QSize(1000, 600), true, true);
        built.search->setQuery(QStringLiteral("report"));
        return std::move(built.window);
    });
    tour.add(QStringLiteral("results"), QStringLiteral("loading-more-light"), [](const UiTourContext &context) {
        Built built = resultList(context, QStringLiteral("light"), QSize(1100, 700));
        searchAndWait(built.search, QStringLiteral("report"));
        // The hold is taken after the first search has settled, so only the load of more results
        // started next meets the held pool.
        new PoolHoldOwner(built.window.get());
        built.search->loadMoreResults();
        built.view->table()->scrollToBottom();
        return std::move(built.window);
    });
    tour.add(QStringLiteral("results"), QStringLiteral("context-menu-dark"), [](const UiTourContext &context) {
        Built built = resultList(context, QStringLiteral("dark"), QSize(1100, 700));
        searchAndWait(built.search, QStringLiteral("lease"));
        built.view->setSelectedResultID(built.search->results().value(0).id);
        QWidget *viewport = built.view->table()->viewport();
        // Asks for the menu of row 0, passing the window as the second argument. It pops up 400 ms
        // later at (160, 30) inside the table's viewport.
        QMenu *menu = built.view->contextMenu(0, built.window.get());
        QTimer::singleShot(400, built.window.get(), [viewport, menu] {
            menu->popup(viewport->mapToGlobal(QPoint(160, 30)));
        });
        return std::move(built.window);
    });
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("results"), QStringLiteral("date-menu-") + appearance,
                 [appearance](const UiTourContext &context) {
                     Built built = resultList(context, appearance, QSize(1100, 520));
                     searchAndWait(built.search, QStringLiteral("report"));
                     built.view->setResultDateFilter(ResultDateFilter::last7Days);
                     // The buttons are found by object name.
                     auto *button = built.view->findChild<QToolButton *>(QStringLiteral("inlineDateFilterMenu"));
                     popUpLater(built.window.get(), button, built.view->header()->dateMenu());
                     return std::move(built.window);
                 });
        tour.add(QStringLiteral("results"), QStringLiteral("type-menu-") + appearance,
                 [appearance](const UiTourContext &context) {
                     Built built = resultList(context, appearance, QSize(1100, 520));
                     searchAndWait(built.search, QStringLiteral("report"));
                     built.view->setResultTypeFilter({QStringLiteral("PDF"), QStringLiteral("DOCX"),
                                                      QStringLiteral("TXT")});
                     auto *button = built.view->findChild<QToolButton *>(QStringLiteral("inlineTypeFilterMenu"));
                     popUpLater(built.window.get(), button, built.view->header()->typeMenu());
                     return std::move(built.window);
                 });
    }
}
