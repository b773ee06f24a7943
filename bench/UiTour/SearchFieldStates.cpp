/*
 * Registers the search field's tour states. Each state puts the results header over a fresh search
 * model in a window of its own, in light and dark. The states cover an empty boolean query, an ai
 * query, an open history menu and a filled proximity form, plus one narrow dark form with empty
 * fields. searchBar builds the window, the model and the header. The caller then sets up the model
 * or the field, and a 400 ms timer opens the menu or the form.
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Search/SearchViewModel.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Search/ProximitySearchPopup.h"
#include "App/Views/Search/SearchFieldView.h"
#include "App/Views/Search/SearchHistoryMenu.h"
#include "Store/SQLiteIndexStore.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returned by searchBar. The window owns the model and the header through Qt parenting, so the two
// raw pointers stay valid only while window lives and must never be deleted on their own.
struct Built {
    std::unique_ptr<QWidget> window;
    SearchViewModel *search = nullptr;
    ResultsHeaderView *header = nullptr;
};

// The result list's header in a window of its own over the fixture's index, its search
// model going with it; tall enough below it for the menu or form it opens.
Built searchBar(const UiTourContext &context, const QString &appearance, SearchMode mode, const QString &query,
                QSize size = QSize(1000, 420))
{
    context.setLook(QStringLiteral("atlas"), appearance);
    Built built;
    built.window = std::make_unique<TourWindow>(QStringLiteral("Search"), size, VeltoraColors::tableBackground);
    const QString path = context.fixture.databasePath;
    // Both stores open the same fixture database. The model becomes a child of the window on the
    // next line, so it is deleted together with the window.
    built.search = new SearchViewModel(std::make_shared<SQLiteIndexStore>(path, true), nullptr,
                                       std::make_shared<SQLiteIndexStore>(path, true), &context.console,
                                       context.preferences);
    built.search->setParent(built.window.get());
    // Called before the mode and query are set. The history-menu state adds its saved and recorded
    // searches only after this call.
    built.search->clearPersonalSearchData();
    built.search->setMode(mode);
    built.search->setQuery(query);
    built.header = new ResultsHeaderView(built.search);
    auto *layout = new QVBoxLayout(built.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(built.header);
    // The stretch keeps the header at its natural height at the top and leaves the rest of the
    // window empty for the menu or form to open into.
    layout->addStretch();
    return built;
}

}

void registerSearchFieldStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("search-field"), QStringLiteral("boolean-empty-") + appearance,
                 [appearance](const UiTourContext &context) {
                     // Only 140 high, because these states open nothing below the header.
                     return searchBar(context, appearance, SearchMode::boolean, QString(), QSize(1000, 140)).window;
                 });
        tour.add(QStringLiteral("search-field"), QStringLiteral("ai-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return searchBar(context, appearance, SearchMode::ai,
                                      QStringLiteral("reports about the lease from last spring"), QSize(1000, 140))
                         .window;
                 });
        tour.add(QStringLiteral("search-field"), QStringLiteral("history-menu-") + appearance,
                 [appearance](const UiTourContext &context) {
                     Built built = searchBar(context, appearance, SearchMode::ai, QStringLiteral("trips to Lisbon"));
                     // The state saves two searches in different modes, then records three
                     // queries, then sets a current query that matches none of them, so the menu
                     // has several entries to show.
                     built.search->saveCurrentSearch();
                     built.search->setMode(SearchMode::boolean);
                     built.search->setQuery(QStringLiteral("invoice NOT draft"));
                     built.search->saveCurrentSearch();
                     for (const QString &query : {QStringLiteral("R&D budget"), QStringLiteral("tax return 2023"),
                                                  QStringLiteral("lease")})
                         built.search->recordQuery(query);
                     built.search->setQuery(QStringLiteral("quarterly report"));
                     SearchFieldView *field = built.header->searchField();
                     // The timer uses the window as its context, so the popup never runs once the
                     // window is gone. Mapping (0, height) to global coordinates puts the menu's
                     // top-left corner at the button's bottom-left corner.
                     QTimer::singleShot(400, built.window.get(), [field] {
                         QToolButton *button = field->historyButton();
                         field->historyMenu()->popup(button->mapToGlobal(QPoint(0, button->height())));
                     });
                     // built.window is a member of a local object, so it has to be moved out
                     // explicitly.
                     return std::move(built.window);
                 });
        tour.add(QStringLiteral("search-field"), QStringLiteral("proximity-form-") + appearance,
                 [appearance](const UiTourContext &context) {
                     Built built = searchBar(context, appearance, SearchMode::boolean, QStringLiteral("contract"));
                     SearchFieldView *field = built.header->searchField();
                     // Both fields are filled before the form is shown, so it opens already
                     // holding both terms.
                     field->proximityForm()->leftField()->setText(QStringLiteral("contract"));
                     field->proximityForm()->rightField()->setText(QStringLiteral("termination fee"));
                     QTimer::singleShot(400, built.window.get(), [field] { field->setShowsProximity(true); });
                     return std::move(built.window);
                 });
    }
    tour.add(QStringLiteral("search-field"), QStringLiteral("proximity-form-empty-narrow-dark"),
             [](const UiTourContext &context) {
                 // 700 wide with no query and no terms, to show the empty form in a narrow window.
                 Built built = searchBar(context, QStringLiteral("dark"), SearchMode::boolean, QString(),
                                         QSize(700, 420));
                 SearchFieldView *field = built.header->searchField();
                 QTimer::singleShot(400, built.window.get(), [field] { field->setShowsProximity(true); });
                 return std::move(built.window);
             });
}
