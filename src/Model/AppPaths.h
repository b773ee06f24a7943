#pragma once

#include <QString>

#include <optional>

// Which build is running and where it keeps its data and settings. Several builds and
// every test run can live on one machine without sharing an index or settings: each
// value is worked out once per process, on first use, and then never changes, whatever
// happens to the environment later. Nothing here creates files or folders.
namespace AppPaths {

enum class Distribution {
    development,
    production,
    // the preview build that runs sandboxed ("Marovi Sandbox")
    sandboxPreview,
    // the sandboxed release build that carries the maker's name ("Marovi")
    branded,
};

Distribution distribution();
bool isSandboxed();
QString displayName();
// Absolute path of the data folder, never ending in "/" (unless it is "/").
QString dataDirectory();
// The production build on its normal data folder: started without VELTORA_DATA_DIR at all.
bool isProduction();
// The index database "veltora.sqlite3" in the data folder.
QString databaseURL();
// Lower-case hex of the first 12 bytes of the SHA-256 of dataDirectory(): 24 digits.
QString isolationID();
// The Secret Service name under which the retired mail feature kept its tokens.
QString keychainService();
// The JSON settings file behind AppPreferences::defaults().
QString settingsFile();

// The process's surroundings that the values above are worked out from. The values
// themselves come from AppPaths::resolve(AppEnvironment::current()), once.
struct AppEnvironment {
    // The CMake option MAROVI_BUILD_FLAVOR this build was made with.
    QString buildFlavor;
    // VELTORA_DATA_DIR: absent, or present with a value (possibly empty).
    std::optional<QString> dataDirVariable;
    // VELTORA_TESTING is set: a test run, which never touches a person's own folders.
    bool isTestRun = false;
    // XDG_DATA_HOME and XDG_CONFIG_HOME; the XDG rule ignores empty and relative values.
    QString xdgDataHome;
    QString xdgConfigHome;
    // The home folder, empty when the system knows none.
    QString home;
    QString temporaryFolder;
    qint64 processID = 0;

    static AppEnvironment current();
};

struct AppLocations {
    Distribution distribution = Distribution::development;
    bool isSandboxed = false;
    QString displayName;
    QString dataDirectory;
    bool isProduction = false;
    QString databaseURL;
    QString isolationID;
    QString keychainService;
    QString settingsFile;
};

// Applies the build's rules to one environment. Stops the process when the user has no
// home folder and no other rule gives a data folder, as there is nowhere safe to keep data.
AppLocations resolve(const AppEnvironment &environment);

// The flavour names of MAROVI_BUILD_FLAVOR; any other text is the development build.
Distribution distributionForFlavor(const QString &flavor);

}
