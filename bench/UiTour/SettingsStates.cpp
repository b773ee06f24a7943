/*
 * Registers the settings window's tour states. They cover every page in light and dark, plus a
 * folder being moved, an opened disclosure, running maintenance with its message, focus after a
 * click or a Tab, a switch of appearance, the minimum window size and a destructive alert.
 * settings() builds each state from scratch: a store in a folder named after the state, seeded
 * with three locations, then a model and a window over it. It waits, up to a limit, until the
 * coordinator lists those locations. Last it selects the page and runs an optional prepare
 * callback on the finished window.
 */
#include "UiTour/UiTour.h"
#include "UiTour/UiTourFixture.h"

#include "App/Semantic/EmbeddingProviderResolver.h"
#include "App/Settings/SettingsMaintenanceAction.h"
#include "App/Settings/SettingsState.h"
#include "App/Settings/SettingsWindow.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/FileTypePreferences.h"
#include "Model/IndexRoot.h"
#include "Store/SQLiteIndexStore.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QUuid>

namespace {

// Each call draws a new random id, so no two builds share location ids. lastScanAt is stored
// exactly as given, including when it is empty.
IndexRoot root(const QString &path, IndexingMode mode, std::optional<double> lastScanAt)
{
    IndexRoot result;
    result.id = QUuid::createUuid();
    result.path = path;
    result.mode = mode;
    result.lastScanAt = lastScanAt;
    return result;
}

// The settings window over a composition root of its own, on an index that holds a few
// locations and nothing else; nothing is scanned.
std::unique_ptr<QWidget> settings(const UiTourContext &context, const QString &state, const QString &appearance,
                                  SettingsPage page, const std::function<void(SettingsWindow &)> &prepare = {})
{
    context.setLook(QStringLiteral("atlas"), appearance);
    // There is one folder per state name, so each state writes its own database and never sees
    // another state's locations.
    const QString folder = QDir(context.fixture.dataDirectory).filePath(QStringLiteral("settings-") + state);
    QDir().mkpath(folder);
    auto store = std::make_shared<SQLiteIndexStore>(folder + QStringLiteral("/veltora.sqlite3"), false);
    // The three locations are one with a last scan, one with no last scan under a very long path,
    // and one at the file-system root in entireMac mode.
    const QList<IndexRoot> roots {
        root(QStringLiteral("/home/anna/Documents/Case Files"), IndexingMode::folder, 1'765'600'000.0),
        root(QStringLiteral("/home/anna/Documents/Clients/Hartmann Logistics GmbH/2024 Engagement/Correspondence and "
                            "Pleadings/Archive"),
             IndexingMode::folder, std::nullopt),
        root(QStringLiteral("/"), IndexingMode::entireMac, 1'765'500'000.0),
    };
    for (const IndexRoot &location : roots)
        store->upsertRoot(location);
    // The resolver's factory returns an empty pointer, so the resolver is never given an embedding
    // provider.
    auto resolver = std::make_shared<EmbeddingProviderResolver>(
        context.preferences, [] { return std::shared_ptr<EmbeddingProviding>(); });
    auto *model = new VeltoraAppModel(store, StandardExtractionRegistry::make(true),
                                      std::make_unique<FileTypePreferences>(context.preferences), context.preferences,
                                      resolver);
    auto window = std::make_unique<SettingsWindow>(*model, context.preferences);
    // The composition root goes with the window, after the pages that watch it.
    model->setParent(window.get());
    // The refresh result is held until the function returns. The loop polls every 20 ms until the
    // coordinator lists as many locations as were written, or until 10 seconds pass. After a
    // timeout it goes on with whatever locations it has.
    auto refreshing = model->coordinator().refreshRoots();
    QElapsedTimer waited;
    waited.start();
    while (model->coordinator().roots().size() < roots.size() && waited.elapsed() < 10'000)
        QTest::qWait(20);
    // A further 300 ms wait before the page is chosen lets queued work on the event loop run
    // first.
    QTest::qWait(300);
    window->selectPage(page);
    // prepare runs last, on a window whose page is already selected.
    if (prepare)
        prepare(*window);
    return window;
}

}

void registerSettingsStates(UiTour &tour)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("settings"), QStringLiteral("folders-") + appearance,
                 [appearance](const UiTourContext &context) {
                     return settings(context, QStringLiteral("folders-") + appearance, appearance,
                                     SettingsPage::folders, [](SettingsWindow &window) {
                                         window.state().setMaintenanceMessage(
                                             QStringLiteral("Verification scan queued."));
                                     });
                 });
        // These pages need no extra setup. Each name joins the appearance to form a state name
        // such as fileTypes-light.
        const struct {
            const char *name;
            SettingsPage page;
        } pages[] = {
            {"fileTypes", SettingsPage::fileTypes},
            {"search", SettingsPage::search},
            {"appearance", SettingsPage::appearance},
            {"storage", SettingsPage::storage},
            {"advanced", SettingsPage::advanced},
        };
        for (const auto &page : pages) {
            const QString state = QString::fromLatin1(page.name) + u'-' + appearance;
            // The page value is copied into the capture because the loop variable and its array
            // end with each outer iteration.
            tour.add(QStringLiteral("settings"), state, [state, appearance, page = page.page](const UiTourContext &context) {
                return settings(context, state, appearance, page);
            });
        }
    }
    tour.add(QStringLiteral("settings"), QStringLiteral("folders-moving"), [](const UiTourContext &context) {
        return settings(context, QStringLiteral("folders-moving"), QStringLiteral("dark"), SettingsPage::folders,
                        [](SettingsWindow &window) {
                            // Only the first folder-mode location, in the coordinator's order, is
                            // marked as being moved. The location at the file-system root fails
                            // the mode test and is skipped.
                            for (const IndexRoot &location : window.model().coordinator().roots()) {
                                if (location.mode == IndexingMode::folder) {
                                    window.state().setRelocatingRootID(location.id);
                                    break;
                                }
                            }
                            window.state().setMaintenanceMessage(
                                QStringLiteral("Could not change folder: Wait for the current index maintenance "
                                               "operation to finish"));
                        });
    });
    tour.add(QStringLiteral("settings"), QStringLiteral("search-ollama"), [](const UiTourContext &context) {
        // The endpoint is stored before settings() builds the model and the window, so both are
        // created with it already set.
        context.preferences.setString(QStringLiteral("veltora.ollamaEndpoint"), QStringLiteral("http://example.com:11434"));
        return settings(context, QStringLiteral("search-ollama"), QStringLiteral("light"), SettingsPage::search,
                        [](SettingsWindow &shown) {
                            // The disclosure is found by its object name and clicked before the
                            // maintenance message is set.
                            shown.findChild<QAbstractButton *>(QStringLiteral("search.ollamaDisclosure"))->click();
                            shown.state().setMaintenanceMessage(QStringLiteral("Ranking cache cleared."));
                        });
    });
    tour.add(QStringLiteral("settings"), QStringLiteral("storage-recovery"), [](const UiTourContext &context) {
        return settings(context, QStringLiteral("storage-recovery"), QStringLiteral("dark"), SettingsPage::storage,
                        [](SettingsWindow &shown) {
                            shown.findChild<QAbstractButton *>(QStringLiteral("storage.recoveryDisclosure"))->click();
                            shown.state().setRunningMaintenance(true);
                            shown.state().setMaintenanceMessage(
                                QStringLiteral("Rebuild skipped because indexing is paused. Resume indexing, then "
                                               "rebuild again."));
                        });
    });
    // After a click of the mouse, the disclosure and the segment act and show no focus ring;
    // reached by Tab, they show it.
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        // Two controls, each built clicked and tabbed in both appearances, give eight states named
        // like storage-clicked-light or appearance-tabbed-dark. The appearance control is the
        // segment for the appearance being shown.
        const struct {
            QString name;
            SettingsPage page;
            QString control;
        } controls[] = {
            {QStringLiteral("storage"), SettingsPage::storage, QStringLiteral("storage.recoveryDisclosure")},
            {QStringLiteral("appearance"), SettingsPage::appearance, QStringLiteral("appearance.display.") + appearance},
        };
        for (const auto &control : controls) {
            for (const bool clicked : {true, false}) {
                const QString state = control.name + (clicked ? QStringLiteral("-clicked-") : QStringLiteral("-tabbed-"))
                                      + appearance;
                tour.add(QStringLiteral("settings"), state, [state, appearance, control, clicked](const UiTourContext &context) {
                    return settings(context, state, appearance, control.page, [control, clicked](SettingsWindow &window) {
                        // The window must be shown and active before mouse or focus input can
                        // reach it. If it never becomes active, the page is returned with no click
                        // and no focus.
                        window.show();
                        window.activateWindow();
                        if (!QTest::qWaitForWindowActive(&window))
                            return;
                        auto *button = window.findChild<QAbstractButton *>(control.control);
                        if (clicked) {
                            QTest::mouseClick(button, Qt::LeftButton);
                            return;
                        }
                        // The focus is given with the Tab reason, just as the Tab key would give
                        // it. Space then checks a checkable control that is still unchecked and
                        // leaves an already checked one alone.
                        button->setFocus(Qt::TabFocusReason);
                        if (button->isCheckable() && !button->isChecked())
                            QTest::keyClick(button, Qt::Key_Space);
                    });
                });
            }
        }
    }
    // Opened in light, switched to dark by its own picker: the open window follows.
    tour.add(QStringLiteral("settings"), QStringLiteral("appearance-switched-dark"), [](const UiTourContext &context) {
        // The window is built in light, and clicking the dark segment afterwards changes the look
        // of the window that is already open.
        return settings(context, QStringLiteral("appearance-switched-dark"), QStringLiteral("light"),
                        SettingsPage::appearance, [](SettingsWindow &window) {
                            window.show();
                            window.findChild<QAbstractButton *>(QStringLiteral("appearance.display.dark"))->click();
                        });
    });
    tour.add(QStringLiteral("settings"), QStringLiteral("narrow"), [](const UiTourContext &context) {
        // The window is resized to its own minimum size after the page has been selected.
        return settings(context, QStringLiteral("narrow"), QStringLiteral("light"), SettingsPage::folders,
                        [](SettingsWindow &window) { window.resize(SettingsWindow::minimumWindowSize); });
    });
    tour.add(QStringLiteral("settings"), QStringLiteral("destructive-alert"), [](const UiTourContext &context) {
        return settings(context, QStringLiteral("destructive-alert"), QStringLiteral("dark"), SettingsPage::storage,
                        [](SettingsWindow &window) {
                            // The window is shown before the factory reset is requested, so the
                            // request is made on a window already on screen.
                            window.show();
                            window.requestMaintenance(SettingsMaintenanceAction::factoryReset);
                        });
    });
}
