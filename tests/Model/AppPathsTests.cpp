/*
 * Tests AppPaths::resolve, which turns a described environment into the app's folders, file names
 * and keychain service. The environment covers the build flavour, home, XDG folders, data folder
 * variable, temporary folder, process id and whether this is a test run. The tests build that
 * environment by hand, so expected paths can be written out in full. The file also checks the
 * process-wide accessors, which fix their values on first read, and the lookup of bundled
 * resources.
 */
#include "Model/AppPaths.h"
#include "Model/VeltoraResources.h"

#include <QDir>

#include <gtest/gtest.h>

using AppPaths::AppEnvironment;
using AppPaths::AppLocations;
using AppPaths::Distribution;

namespace {

// A person's machine: a home folder, no XDG overrides, not a test run.
AppEnvironment machine(const QString &flavor)
{
    // Fixed values make every expected path exact; XDG folders and the data folder variable are
    // left unset.
    AppEnvironment environment;
    environment.buildFlavor = flavor;
    environment.home = QStringLiteral("/home/ann");
    environment.temporaryFolder = QStringLiteral("/tmp");
    environment.processID = 4242;
    return environment;
}

// Takes the environment by value, so the caller's copy is unchanged.
AppEnvironment withDataDir(AppEnvironment environment, const QString &value)
{
    environment.dataDirVariable = value;
    return environment;
}

}

TEST(AppPaths, EachFlavourIsOneBuildWithItsNameAndFolders)
{
    struct Case {
        QString flavor;
        Distribution distribution;
        bool sandboxed;
        QString displayName;
        QString dataDirectory;
        QString settingsFile;
        QString keychainService;
    };
    // Flavours match exactly. "Production" with a capital letter is unknown and resolves like
    // "development". A "%1" marks where the resolved isolation id belongs.
    const Case cases[] = {
        {"development", Distribution::development, false, "Marovi", "/home/ann/.local/share/Veltora Development",
         "/home/ann/.config/Veltora Development/settings-%1.json", "app.veltora.mail.%1"},
        {"production", Distribution::production, false, "Marovi", "/home/ann/.local/share/Veltora",
         "/home/ann/.config/Veltora/settings.json", "app.veltora.mail"},
        {"sandbox", Distribution::branded, true, "Marovi", "/home/ann/.local/share/Marovi",
         "/home/ann/.config/Marovi/settings.json", "com.marovi.mail"},
        {"sandbox-development", Distribution::sandboxPreview, true, "Marovi Sandbox",
         "/home/ann/.local/share/Marovi Sandbox", "/home/ann/.config/Marovi Sandbox/settings.json",
         "app.veltora.mail.%1"},
        {"Production", Distribution::development, false, "Marovi", "/home/ann/.local/share/Veltora Development",
         "/home/ann/.config/Veltora Development/settings-%1.json", "app.veltora.mail.%1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flavor.toStdString());
        const AppLocations locations = AppPaths::resolve(machine(c.flavor));
        EXPECT_EQ(locations.distribution, c.distribution);
        EXPECT_EQ(locations.isSandboxed, c.sandboxed);
        EXPECT_EQ(locations.isProduction, c.distribution == Distribution::production);
        EXPECT_EQ(locations.displayName, c.displayName);
        EXPECT_EQ(locations.dataDirectory, c.dataDirectory);
        EXPECT_EQ(locations.databaseURL, c.dataDirectory + "/veltora.sqlite3");
        // Names that carry the isolation id are completed with the id the resolver computed.
        EXPECT_EQ(locations.settingsFile, c.settingsFile.contains("%1") ? c.settingsFile.arg(locations.isolationID) : c.settingsFile);
        EXPECT_EQ(locations.keychainService,
                  c.keychainService.contains("%1") ? c.keychainService.arg(locations.isolationID) : c.keychainService);
    }
}

TEST(AppPaths, DataDirVariableIsStandardisedAndNamesTheIsolationID)
{
    // Trailing slash, ".", a doubled leading slash and ".." all reduce to /srv/idx, so each
    // spelling gives the same folder and the same id.
    for (const QString &spelling : {QStringLiteral("/srv/idx"), QStringLiteral("/srv/idx/"), QStringLiteral("/srv/./idx"),
                                    QStringLiteral("//srv/tmp/../idx")}) {
        SCOPED_TRACE(spelling.toStdString());
        const AppLocations locations = AppPaths::resolve(withDataDir(machine("development"), spelling));
        EXPECT_EQ(locations.dataDirectory, "/srv/idx");
        EXPECT_EQ(locations.databaseURL, "/srv/idx/veltora.sqlite3");
        // echo -n /srv/idx | sha256sum, first 24 digits
        EXPECT_EQ(locations.isolationID, "0072a1d2e90c1e1114d86c32");
    }
    const AppLocations relative = AppPaths::resolve(withDataDir(machine("development"), "index/here"));
    // A relative value is resolved against the current working folder.
    EXPECT_EQ(relative.dataDirectory, QDir::currentPath() + "/index/here");
}

TEST(AppPaths, ProductionWithDataDirVariableKeepsItsSettingsApart)
{
    const AppLocations set = AppPaths::resolve(withDataDir(machine("production"), "/home/ann/data"));
    // A production build given the variable stops being the production run.
    EXPECT_FALSE(set.isProduction);
    EXPECT_EQ(set.dataDirectory, "/home/ann/data");
    EXPECT_EQ(set.isolationID, "d714346101f33da1a127b23a");
    // Settings and keychain names take the isolation id, so this run cannot share the standard
    // production ones.
    EXPECT_EQ(set.settingsFile, "/home/ann/.config/Veltora/settings-d714346101f33da1a127b23a.json");
    EXPECT_EQ(set.keychainService, "app.veltora.mail.d714346101f33da1a127b23a");

    // Present but empty: the normal folder, yet no longer the production run.
    const AppLocations empty = AppPaths::resolve(withDataDir(machine("production"), ""));
    EXPECT_FALSE(empty.isProduction);
    EXPECT_EQ(empty.dataDirectory, "/home/ann/.local/share/Veltora");
    EXPECT_EQ(empty.settingsFile, "/home/ann/.config/Veltora/settings-" + empty.isolationID + ".json");
    EXPECT_EQ(empty.keychainService, "app.veltora.mail." + empty.isolationID);

    // A sandboxed build keeps the standard settings file but not the standard credentials.
    const AppLocations sandboxed = AppPaths::resolve(withDataDir(machine("sandbox"), "/home/ann/data"));
    EXPECT_EQ(sandboxed.settingsFile, "/home/ann/.config/Marovi/settings.json");
    EXPECT_EQ(sandboxed.keychainService, "app.veltora.mail.d714346101f33da1a127b23a");
}

TEST(AppPaths, XdgFoldersAreHonouredOnlyWhenAbsolute)
{
    AppEnvironment environment = machine("development");
    // The trailing slash is dropped before the app folder is appended.
    environment.xdgDataHome = QStringLiteral("/data/");
    environment.xdgConfigHome = QStringLiteral("/conf");
    AppLocations locations = AppPaths::resolve(environment);
    EXPECT_EQ(locations.dataDirectory, "/data/Veltora Development");
    EXPECT_EQ(locations.settingsFile, "/conf/Veltora Development/settings-" + locations.isolationID + ".json");

    // Relative XDG folders are ignored, and the home defaults apply.
    environment.xdgDataHome = QStringLiteral("relative/data");
    environment.xdgConfigHome = QStringLiteral("relative/conf");
    locations = AppPaths::resolve(environment);
    EXPECT_EQ(locations.dataDirectory, "/home/ann/.local/share/Veltora Development");
    EXPECT_TRUE(locations.settingsFile.startsWith("/home/ann/.config/Veltora Development/"));
}

TEST(AppPaths, TestRunNeverReachesThePersonsFolders)
{
    AppEnvironment environment = machine("production");
    environment.isTestRun = true;
    AppLocations locations = AppPaths::resolve(environment);
    // A test run uses the temporary folder and a name carrying process id 4242 instead of the home
    // folder.
    EXPECT_EQ(locations.dataDirectory, "/tmp/veltora-tests-4242");
    EXPECT_EQ(locations.settingsFile, "/tmp/veltora-tests-4242/Veltora/settings.json");

    // An XDG config folder still applies in a test run.
    environment.xdgConfigHome = QStringLiteral("/tmp/own-config");
    locations = AppPaths::resolve(environment);
    EXPECT_EQ(locations.settingsFile, "/tmp/own-config/Veltora/settings.json");

    // The data folder variable still wins over the test folder.
    locations = AppPaths::resolve(withDataDir(environment, "/tmp/chosen"));
    EXPECT_EQ(locations.dataDirectory, "/tmp/chosen");
}

TEST(AppPaths, ProcessValuesAreFixedOnFirstRead)
{
    const QString first = AppPaths::dataDirectory();
    EXPECT_EQ(first, AppPaths::resolve(AppEnvironment::current()).dataDirectory);
    // The variable is changed only after the first read and is restored afterwards, so the
    // accessors must still return their first values.
    const QByteArray saved = qgetenv("VELTORA_DATA_DIR");
    qputenv("VELTORA_DATA_DIR", "/somewhere/else");
    EXPECT_EQ(AppPaths::dataDirectory(), first);
    EXPECT_EQ(AppPaths::databaseURL(), first + "/veltora.sqlite3");
    // The id is always the same length, 24 characters, whatever the data folder.
    EXPECT_EQ(AppPaths::isolationID().size(), 24);
    qputenv("VELTORA_DATA_DIR", saved);
    EXPECT_FALSE(AppPaths::isProduction());
}

TEST(VeltoraResources, ResourcesAreLookedUpInTheExecutable)
{
    // The name and extension map to a path in the Qt resource system under a fixed prefix, whether
    // or not the resource exists.
    EXPECT_EQ(VeltoraResources::path("PrivacyPolicy", "md"), ":/veltora/PrivacyPolicy.md");
    // The model library carries no resources of its own; the application links them in.
    EXPECT_FALSE(VeltoraResources::contains("PrivacyPolicy", "md"));
    // An empty name and extension find nothing.
    EXPECT_FALSE(VeltoraResources::contains("", ""));
}
