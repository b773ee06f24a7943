/*
 * Registers the sidebar's tour states, one set with no locations and one with three locations
 * under different filters and widths. sidebar() writes the locations to a database named after the
 * state and builds a coordinator with empty extraction registries, with the view over it. It waits
 * at most 10 seconds for the coordinator to list the locations. Then it applies fixed facet
 * counts, the filter and the width.
 */
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Views/Sidebar/SidebarView.h"
#include "Extractors/ExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/IndexRoot.h"
#include "Store/SQLiteIndexStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QUuid>

namespace {

// The sidebar over a coordinator of its own, whose locations are read from an index that
// holds just them; nothing is scanned.
std::unique_ptr<QWidget> sidebar(const UiTourContext &context, const QString &state, const QString &appearance,
                                 const QList<IndexRoot> &roots, const SidebarFilter &filter, int width)
{
    context.setLook(QStringLiteral("atlas"), appearance);
    // The file is named after the state, so no two states share a database.
    const QString databasePath
        = QDir(context.fixture.dataDirectory).filePath(QStringLiteral("sidebar-%1.sqlite3").arg(state));
    auto store = std::make_shared<SQLiteIndexStore>(databasePath, false);
    for (const IndexRoot &root : roots)
        store->upsertRoot(root);
    auto *coordinator = new IndexCoordinator(store, ExtractionRegistry(), ExtractionRegistry(), &context.console,
                                             context.preferences);
    auto window = std::make_unique<SidebarView>(coordinator, &context.console, false);
    // The coordinator goes with the window.
    coordinator->setParent(window.get());
    // The refresh result is held until the function returns. The loop polls every 20 ms, and after
    // 10 seconds the view goes on with whatever locations it has.
    auto refreshing = coordinator->refreshRoots();
    QElapsedTimer waited;
    waited.start();
    while (coordinator->roots().size() < roots.size() && waited.elapsed() < 10'000)
        QTest::qWait(20);
    // Every state gets the same counts, so only the locations, filter and width differ between
    // states.
    window->setFacetCounts({{QStringLiteral("PDF"), 182},
                            {QStringLiteral("DOCX"), 96},
                            {QStringLiteral("PAGES"), 4},
                            {QStringLiteral("TXT"), 1234},
                            {QStringLiteral("XLSX"), 17},
                            {QStringLiteral("PPTX"), 9},
                            {QStringLiteral("HTML"), 3}},
                           12);
    window->setSidebarFilter(filter);
    // Without a width of its own the column is as wide as the main window makes it at first.
    window->resize(width > 0 ? width : window->preferredWidth(), 960);
    return window;
}

// Each call gives a new random id. The mode defaults to folder, and no last scan is set.
IndexRoot root(const QString &path, IndexingMode mode = IndexingMode::folder)
{
    IndexRoot result;
    result.id = QUuid::createUuid();
    result.path = path;
    result.mode = mode;
    return result;
}

}

void registerSidebarStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("sidebar"), QStringLiteral("empty-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return sidebar(context, QStringLiteral("empty-") + appearance, appearance, {},
                                    SidebarFilter(SidebarFilter::Kind::all), 0);
                 });
    }
    // Shared by every state below: one location at the file-system root in entireMac mode and two
    // in folder mode, the last with a long name.
    const QList<IndexRoot> three {
        root(QStringLiteral("/"), IndexingMode::entireMac),
        root(QStringLiteral("/home/anna/Documents/Case Files")),
        root(QStringLiteral("/home/anna/Projects/2026 Quarterly Budget Review and Forecast Materials (final)")),
    };
    struct Look {
        QString state;
        QString appearance;
        int width;
        SidebarFilter filter;
    };
    // A width of 0 takes the view's preferred width. narrow-dark filters on the second location by
    // the same path it was written with.
    const QList<Look> looks {
        {QStringLiteral("locations-light"), QStringLiteral("light"), 0, SidebarFilter(SidebarFilter::Kind::pdf)},
        {QStringLiteral("locations-dark"), QStringLiteral("dark"), 0, SidebarFilter(SidebarFilter::Kind::all)},
        {QStringLiteral("narrow-dark"), QStringLiteral("dark"), 156,
         SidebarFilter::root(QStringLiteral("/home/anna/Documents/Case Files"))},
        {QStringLiteral("middle-light"), QStringLiteral("light"), 182, SidebarFilter(SidebarFilter::Kind::sourceCode)},
    };
    for (const Look &look : looks) {
        // The look and the location list are captured by value because both are locals that end
        // when registration returns.
        tour.add(QStringLiteral("sidebar"), look.state, [look, three](const UiTourContext &context) {
            return sidebar(context, look.state, look.appearance, three, look.filter, look.width);
        });
    }
}
