/*
 * Seeds a new LibreOffice profile with the two records that mark its first start as done for the
 * installed version: the build ID in user/extensions/buildid and the setup version as
 * ooSetupLastVersion in user/registrymodifications.xcu. Both values are read from the installation
 * beside the real soffice binary, from versionrc and share/registry/main.xcd, and cached per
 * soffice path for the process behind a mutex. prepare first checks whether user exists, so it
 * leaves a profile already present untouched, and it writes nothing when either value is missing.
 */
#include "App/Preview/LibreOfficeProfile.h"

#include "Model/PosixError.h"
#include "Support/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>

namespace {

struct InstalledVersion {
    // versionrc's buildid, which the extension cache is kept for: "40(Build:2)".
    QByteArray buildID;
    // The configuration's ooSetupVersion, which the render tests are run for: "7.4".
    QByteArray setupVersion;
};

// A missing or unreadable file gives an empty array, which leaves that version field empty so
// prepare writes nothing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

InstalledVersion readInstalledVersion(const QString &soffice)
{
    // Resolving symbolic links first means a soffice that is a link in PATH still leads to the
    // folder of the real program, beside which versionrc and ../share lie.
    const QString program = QFileInfo(QFileInfo(soffice).canonicalFilePath()).path();
    InstalledVersion version;
    // MultilineOption lets ^ and $ match at each line of versionrc, so the buildid line is found
    // wherever it stands; \S+ stops at the first whitespace.
    static const QRegularExpression buildID(QStringLiteral("^buildid=(\\S+)\\s*$"),
                                            QRegularExpression::MultilineOption);
    const QString rc = QString::fromUtf8(readFile(QDir(program).filePath(QStringLiteral("versionrc"))));
    if (const QRegularExpressionMatch match = buildID.match(rc); match.hasMatch())
        version.buildID = match.captured(1).toUtf8();
    static const QRegularExpression setupVersion(
        QStringLiteral("oor:name=\"ooSetupVersion\">\\s*<value>([0-9.]+)</value>"));
    const QString registry
        = QString::fromUtf8(readFile(QDir(program).filePath(QStringLiteral("../share/registry/main.xcd"))));
    if (const QRegularExpressionMatch match = setupVersion.match(registry); match.hasMatch())
        version.setupVersion = match.captured(1).toUtf8();
    return version;
}

// The cache is keyed by the soffice string as given, and a failed read is cached too, so a version
// that cannot be read stays empty for the rest of the process.
InstalledVersion installedVersion(const QString &soffice)
{
    static std::mutex lock;
    static QHash<QString, InstalledVersion> versions;
    const std::lock_guard<std::mutex> held(lock);
    if (const auto known = versions.constFind(soffice); known != versions.cend())
        return *known;
    return *versions.insert(soffice, readInstalledVersion(soffice));
}

void makeFolder(const QString &path)
{
    // EEXIST is accepted so a profile folder that already exists is filled in rather than failing;
    // an existing folder keeps its own mode.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw PosixError::fromErrno(errno);
}

}

void LibreOfficeProfile::prepare(const QString &profile, const QString &soffice)
{
    const QDir folder(profile);
    const QString user = folder.filePath(QStringLiteral("user"));
    struct stat status {};
    // lstat rather than stat: a user entry of any kind, even a dangling symbolic link, counts as
    // set up, and then nothing is written.
    if (::lstat(QFile::encodeName(user).constData(), &status) == 0)
        return;
    const InstalledVersion version = installedVersion(soffice);
    if (version.buildID.isEmpty() || version.setupVersion.isEmpty())
        return;
    // Made from the outermost folder inward, since mkdir makes only one level.
    makeFolder(profile);
    makeFolder(user);
    const QString extensions = QDir(user).filePath(QStringLiteral("extensions"));
    makeFolder(extensions);
    writeFileAtomically(QDir(extensions).filePath(QStringLiteral("buildid")), version.buildID, 0600,
                        FileDurability::process);
    // The document holds one item only, so the version seen is the profile's only setting.
    const QByteArray settings
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
          "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
          "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
          "<value>"
        + version.setupVersion + "</value></prop></item>\n</oor:items>\n";
    writeFileAtomically(QDir(user).filePath(QStringLiteral("registrymodifications.xcu")), settings, 0600,
                        FileDurability::process);
}
