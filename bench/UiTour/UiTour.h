#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AppPreferences;
class DebugConsole;
struct UiTourFixture;

// What every state can reach: the tour's own settings (theme, display mode), the fixture
// data folder and its console.
struct UiTourContext {
    AppPreferences &preferences;
    const UiTourFixture &fixture;
    DebugConsole &console;

    // Sets "veltora.theme" and "veltora.appearance" ("light" or "dark"); the application
    // palette follows at once.
    void setLook(const QString &theme, const QString &appearance) const;
};

// The named states of the views, each drawn to NN-view-state.png. A state builds its
// window (and opens any popup it wants in the picture); the tour shows it, waits until it
// is drawn and grabs the screen around every visible window.
class UiTour {
public:
    using Show = std::function<std::unique_ptr<QWidget>(const UiTourContext &)>;

    void add(const QString &view, const QString &state, Show show);

    // Runs every state whose name ("view-state") equals `only` or begins with it followed by
    // "-"; every state when `only` is empty. Returns the number of pictures written, or -1
    // when a picture could not be written.
    int run(const UiTourContext &context, const QString &outDirectory, const QString &only) const;

    QStringList names() const;

private:
    struct State {
        QString view;
        QString state;
        Show show;
    };
    QList<State> m_states;
};

// Each area of the interface registers its states in a file of its own, in this order:
// the look everything draws with first.
void registerButtonStates(UiTour &tour);
void registerLogoStates(UiTour &tour);
void registerWelcomeStates(UiTour &tour);
void registerEmptyStates(UiTour &tour);
void registerConsoleStates(UiTour &tour);
void registerFailedFilesStates(UiTour &tour);
void registerDuplicateLocationsStates(UiTour &tour);
void registerTextPreviewStates(UiTour &tour);
void registerResultsStates(UiTour &tour);
void registerSidebarStates(UiTour &tour);
void registerStatusStripStates(UiTour &tour);
void registerPdfPreviewStates(UiTour &tour);
void registerPreviewPaneStates(UiTour &tour);
void registerPreviewHeaderStates(UiTour &tour);
void registerSearchFieldStates(UiTour &tour);
void registerQuickPreviewStates(UiTour &tour);
void registerFormattedPreviewStates(UiTour &tour);
void registerShellStates(UiTour &tour);
void registerWindowStates(UiTour &tour);
void registerHelpStates(UiTour &tour);
void registerSettingsStates(UiTour &tour);
void registerAllStates(UiTour &tour);
