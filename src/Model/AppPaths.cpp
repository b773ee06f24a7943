/*
 * Works out where this process keeps its data, database, keyring items and settings.
 * AppEnvironment::current() takes a snapshot of the build flavour, environment variables, home
 * folder, temporary folder and process ID, and resolve() applies the build's rules to that
 * snapshot. current() below keeps one resolved AppLocations in a function-local static, which
 * every accessor at the end of the file reads. Because resolve() takes its environment as an
 * argument, it can also be run on a made-up environment without touching the cached values.
 */
#include "Model/AppPaths.h"

#include "Model/PathCanonicalizer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

#ifndef MAROVI_BUILD_FLAVOR
#error "MAROVI_BUILD_FLAVOR must name the build flavour"
#endif

namespace AppPaths {
namespace {

// The builds' own names for their Secret Service items. The production name comes from
// the program's own domain, the branded one from the maker's.
const QString productionKeychainService = QStringLiteral("app.veltora.mail");
const QString brandedKeychainService = QStringLiteral("com.marovi.mail");

// Each distribution has its own folder name, used both below the data home and below the config
// home, so that builds never share a folder. Q_UNREACHABLE covers an enum value outside the four
// cases.
QString buildFolderName(Distribution distribution)
{
    switch (distribution) {
    case Distribution::development:
        return QStringLiteral("Veltora Development");
    case Distribution::production:
        return QStringLiteral("Veltora");
    case Distribution::sandboxPreview:
        return QStringLiteral("Marovi Sandbox");
    case Distribution::branded:
        return QStringLiteral("Marovi");
    }
    Q_UNREACHABLE();
    return QString();
}

// An XDG base folder: the variable when it holds an absolute path, else the default
// below the home folder; empty when neither exists.
QString xdgBase(const QString &variable, const QString &home, const char *defaultBelowHome)
{
    // Only an absolute value counts, so an empty or relative XDG_DATA_HOME such as "data" falls
    // back to home + "/.local/share".
    if (variable.startsWith(u'/'))
        return PathCanonicalizer::standardized(variable);
    if (home.isEmpty())
        return QString();
    return PathCanonicalizer::standardized(home + QLatin1String(defaultBelowHome));
}

// Qt's own digest, so that a process that needs no other hashing never loads OpenSSL.
QString sha256Prefix(const QByteArray &bytes, int byteCount)
{
    // The digest is cut before hex encoding, so 12 bytes become 24 hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(byteCount).toHex());
}

QString homeFolder()
{
    // HOME wins whenever it is non-empty; only then is the password database consulted.
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    // getpwuid_r keeps the entry's strings in this buffer. A nonzero result, such as a buffer that
    // is too small, or no entry for the user, gives an empty home.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QString();
}

QString joinedPath(const QString &folder, const QString &name)
{
    // This avoids a doubled slash: "/" joined with "Veltora" gives "/Veltora", and "/data" gives
    // "/data/Veltora".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

const AppLocations &current()
{
    // The static is initialised once, thread-safely, on first use, so later changes to the
    // environment are never seen.
    static const AppLocations locations = resolve(AppEnvironment::current());
    return locations;
}

}

// The comparison is exact and case-sensitive: "Production" or an empty flavour gives the
// development build.
Distribution distributionForFlavor(const QString &flavor)
{
    if (flavor == u"production")
        return Distribution::production;
    if (flavor == u"sandbox-development")
        return Distribution::sandboxPreview;
    if (flavor == u"sandbox")
        return Distribution::branded;
    return Distribution::development;
}

AppEnvironment AppEnvironment::current()
{
    AppEnvironment environment;
    environment.buildFlavor = QStringLiteral(MAROVI_BUILD_FLAVOR);
    // IsSet tells an absent variable from one that is set but empty, which resolve() treats
    // differently.
    if (qEnvironmentVariableIsSet("VELTORA_DATA_DIR"))
        environment.dataDirVariable = qEnvironmentVariable("VELTORA_DATA_DIR");
    environment.isTestRun = qEnvironmentVariableIsSet("VELTORA_TESTING");
    environment.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    environment.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    environment.home = homeFolder();
    environment.temporaryFolder = QDir::tempPath();
    // The process ID keeps test runs that happen at the same time in separate data folders.
    environment.processID = static_cast<qint64>(::getpid());
    return environment;
}

AppLocations resolve(const AppEnvironment &environment)
{
    AppLocations locations;
    locations.distribution = distributionForFlavor(environment.buildFlavor);
    locations.isSandboxed = locations.distribution == Distribution::sandboxPreview
                            || locations.distribution == Distribution::branded;
    locations.displayName = locations.distribution == Distribution::sandboxPreview ? QStringLiteral("Marovi Sandbox")
                                                                                   : QStringLiteral("Marovi");
    const QString folderName = buildFolderName(locations.distribution);

    // A variable that is present but empty chooses no folder, yet still marks the run as
    // not production (below): someone meant to keep this run apart.
    if (environment.dataDirVariable && !environment.dataDirVariable->isEmpty()) {
        // The order of precedence is a non-empty VELTORA_DATA_DIR, then a test run, then the XDG
        // data home.
        locations.dataDirectory = PathCanonicalizer::standardized(*environment.dataDirVariable);
    } else if (environment.isTestRun) {
        // For example, with a temporary folder of /tmp and process 4321, the data folder is
        // /tmp/veltora-tests-4321.
        locations.dataDirectory = PathCanonicalizer::standardized(
            environment.temporaryFolder + QStringLiteral("/veltora-tests-") + QString::number(environment.processID));
    } else {
        const QString dataHome = xdgBase(environment.xdgDataHome, environment.home, "/.local/share");
        // qFatal ends the process here, so the line below always has a non-empty base.
        if (dataHome.isEmpty())
            qFatal("There is no home folder in which to keep Marovi's data. Set XDG_DATA_HOME or VELTORA_DATA_DIR.");
        locations.dataDirectory = joinedPath(dataHome, folderName);
    }

    // This tests presence, not content: an empty VELTORA_DATA_DIR keeps the default folder but
    // still makes a production build non-production.
    locations.isProduction = locations.distribution == Distribution::production && !environment.dataDirVariable;
    locations.databaseURL = joinedPath(locations.dataDirectory, QStringLiteral("veltora.sqlite3"));
    // The ID hashes the final data-folder path, so two runs on the same folder share an ID and a
    // keyring name.
    locations.isolationID = sha256Prefix(locations.dataDirectory.toUtf8(), 12);

    // The production build on its normal folder, and the branded build without the variable, use
    // their fixed names. Every other run gets the production name + "." + the 24-digit ID.
    if (locations.isProduction)
        locations.keychainService = productionKeychainService;
    else if (locations.distribution == Distribution::branded && !environment.dataDirVariable)
        locations.keychainService = brandedKeychainService;
    else
        locations.keychainService = productionKeychainService + u'.' + locations.isolationID;

    // A test run keeps its settings in its throw-away data folder unless the test chose a
    // config folder of its own, so no test can write a person's settings.
    QString configHome;
    // A test run keeps its config in the data folder unless XDG_CONFIG_HOME is absolute.
    if (environment.isTestRun && !environment.xdgConfigHome.startsWith(u'/'))
        configHome = locations.dataDirectory;
    else
        configHome = xdgBase(environment.xdgConfigHome, environment.home, "/.config");
    // With no home folder, settings fall back to the data folder.
    if (configHome.isEmpty())
        configHome = locations.dataDirectory;
    // Production and sandboxed builds use settings.json. Other runs add the ID, so development
    // runs on different data folders keep apart in the shared config folder.
    const QString settingsName = locations.isProduction || locations.isSandboxed
                                     ? QStringLiteral("settings.json")
                                     : QStringLiteral("settings-") + locations.isolationID + QStringLiteral(".json");
    // For example, a development build with a config home of /home/a/.config gives
    // /home/a/.config/Veltora Development/settings-<24 hex digits>.json.
    locations.settingsFile = joinedPath(joinedPath(configHome, folderName), settingsName);
    return locations;
}

// Whichever accessor is called first triggers the one resolve().
Distribution distribution() { return current().distribution; }
bool isSandboxed() { return current().isSandboxed; }
QString displayName() { return current().displayName; }
QString dataDirectory() { return current().dataDirectory; }
bool isProduction() { return current().isProduction; }
QString databaseURL() { return current().databaseURL; }
QString isolationID() { return current().isolationID; }
QString keychainService() { return current().keychainService; }
QString settingsFile() { return current().settingsFile; }

}
