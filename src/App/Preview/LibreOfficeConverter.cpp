#include "App/Preview/LibreOfficeConverter.h"

#include "App/Preview/ConverterSandbox.h"
#include "App/Preview/ConverterUnavailableError.h"
#include "App/Preview/LibreOfficeProfile.h"
#include "App/Preview/ResidentLibreOffice.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationToken.h"
#include "Support/CommandRunnerError.h"
#include "Support/FileTreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One LibreOffice at a time in this process.
std::timed_mutex &conversionLock()
{
    static std::timed_mutex lock;
    return lock;
}

// The process's LibreOffice profile: a new owner-only folder, so no other user and no
// earlier session's settings or macros reach the converter; removed when the process ends.
class SessionProfile {
public:
    SessionProfile()
    {
        QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("marovi-libreoffice-XXXXXX")));
        if (::mkdtemp(pattern.data()) == nullptr)
            throw PosixError::fromErrno(errno);
        m_path = QFile::decodeName(pattern);
    }
    ~SessionProfile()
    {
        try {
            removeFileTree(m_path);
        } catch (const PosixError &) {
        }
    }
    SessionProfile(const SessionProfile &) = delete;
    SessionProfile &operator=(const SessionProfile &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

QString sessionProfile()
{
    static const SessionProfile profile;
    return profile.path();
}

using ResidentOffices = std::map<QString, std::unique_ptr<ResidentLibreOffice>>;

// The offices kept running, by profile folder; used under the conversion lock only.
ResidentOffices &residentOffices()
{
    // Made after the session profile, so at exit the offices end before that folder goes.
    sessionProfile();
    // Never destroyed: a conversion may still run on its thread while the process exits.
    static ResidentOffices *const offices = new ResidentOffices;
    // At exit the offices end at once, unless a conversion still runs; then the shell
    // beside each ends it a moment after this process.
    static const struct Stopper {
        ~Stopper()
        {
            if (!conversionLock().try_lock())
                return;
            offices->clear();
            conversionLock().unlock();
        }
    } stopper;
    return *offices;
}

ResidentLibreOffice &residentOffice(const ResidentLibreOffice::Launch &launch)
{
    std::unique_ptr<ResidentLibreOffice> &office = residentOffices()[launch.profile];
    if (!office || !(office->launch() == launch))
        office = std::make_unique<ResidentLibreOffice>(launch);
    return *office;
}

void makeFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw PosixError::fromErrno(errno);
}

QString filterName(LibreOfficeConverter::Format format)
{
    switch (format) {
    case LibreOfficeConverter::Format::html:
        return QStringLiteral("html:HTML (StarWriter):EmbedImages");
    case LibreOfficeConverter::Format::pdf:
        return QStringLiteral("pdf");
    }
    return {};
}

QString outputExtension(LibreOfficeConverter::Format format)
{
    return format == LibreOfficeConverter::Format::html ? QStringLiteral("html") : QStringLiteral("pdf");
}

// LibreOffice names its output after its input; a link with a plain name spares every
// surprise a person's file name could hold for its command line and its URL parsing.
QString linkSource(const QString &source, const QString &inputFolder)
{
    const QString suffix = QFileInfo(source).suffix().toLower();
    const QString name = suffix.isEmpty() ? QStringLiteral("source") : QStringLiteral("source.") + suffix;
    const QString link = QDir(inputFolder).filePath(name);
    const QString target = QFileInfo(source).absoluteFilePath();
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
        throw PosixError::fromErrno(errno);
    return link;
}

// A regular file, not a link, with content, that starts as the format's files start.
bool isAcceptableOutput(const QString &path, LibreOfficeConverter::Format format)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return false;
    if (format == LibreOfficeConverter::Format::html)
        return true;
    const int descriptor = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;
    char start[5] = {};
    const ssize_t count = ::read(descriptor, start, sizeof start);
    ::close(descriptor);
    return count == 5 && QByteArray(start, 5) == "%PDF-";
}

// The runner stops the converter on its time-out, but only while this process lives. Under
// coreutils' timeout the converter's group also ends a little after its time-out when this
// process has quit or died in the meantime, so a document that hangs LibreOffice cannot
// keep it running for ever.
QStringList lastingTimeLimit(double timeout)
{
    static const QString tool = QStandardPaths::findExecutable(QStringLiteral("timeout"));
    if (tool.isEmpty() || !(timeout > 0))
        return {};
    constexpr int grace = 5;
    return {tool, QStringLiteral("--kill-after=%1").arg(grace),
            QString::number(qint64(std::ceil(timeout)) + grace)};
}

void lockWhileNotCancelled(const CancellationToken &token)
{
    using namespace std::chrono_literals;
    while (!conversionLock().try_lock_for(200ms))
        token.throwIfCancelled();
}

}

LibreOfficeConverter::LibreOfficeConverter()
    : LibreOfficeConverter(Settings{QString(), ConverterSandbox::standardPrefix(), &ConverterSandbox::isAvailable,
                                    timeout, QString(), std::make_shared<const CommandRunner>(), true})
{
}

LibreOfficeConverter::LibreOfficeConverter(Settings settings)
    : m_settings(std::move(settings))
{
}

std::optional<QString> LibreOfficeConverter::convert(const QString &source, Format format,
                                                     const QString &workFolder) const
{
    const CancellationToken token = CancellationToken::current();
    token.throwIfCancelled();
    if (m_settings.sandboxAvailable && !m_settings.sandboxAvailable())
        throw ConverterUnavailableError::sandboxUnavailable();
    const QString soffice
        = m_settings.soffice.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("soffice")) : m_settings.soffice;
    if (soffice.isEmpty() || !QFileInfo(soffice).isExecutable())
        throw ConverterUnavailableError::converterMissing();

    // A pipe, device or folder under a document's name would hold LibreOffice until its
    // time-out, or convert something that is not the document.
    struct stat sourceStatus {};
    if (::stat(QFile::encodeName(source).constData(), &sourceStatus) != 0)
        throw PosixError::fromErrno(errno);
    if (!S_ISREG(sourceStatus.st_mode))
        return std::nullopt;

    const QDir work(workFolder);
    const QString inputFolder = work.filePath(QStringLiteral("input"));
    const QString outputFolder = work.filePath(QStringLiteral("output"));
    makeFolder(inputFolder);
    makeFolder(outputFolder);
    const QString input = linkSource(source, inputFolder);
    const QString profile = m_settings.profileFolder.isEmpty() ? sessionProfile() : m_settings.profileFolder;

    QStringList command = lastingTimeLimit(m_settings.timeout) + m_settings.sandboxPrefix;
    command << soffice
            << QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded)
            << QStringLiteral("--headless") << QStringLiteral("--norestore") << QStringLiteral("--nologo")
            << QStringLiteral("--nolockcheck") << QStringLiteral("--convert-to") << filterName(format)
            << QStringLiteral("--outdir") << outputFolder << input;

    lockWhileNotCancelled(token);
    const std::lock_guard<std::timed_mutex> held(conversionLock(), std::adopt_lock);
    token.throwIfCancelled();
    try {
        LibreOfficeProfile::prepare(profile, soffice);
    } catch (const PosixError &) {
        // LibreOffice sets the profile up itself then, only more slowly.
    }
    ResidentLibreOffice *office = nullptr;
    if (m_settings.keepRunning) {
        office = &residentOffice({m_settings.sandboxPrefix, soffice, profile});
        // When it cannot start, the run below starts an office of its own, as without one.
        office->makeReady(m_settings.timeout);
    }
    try {
        m_settings.runner->run(command.first(), command.mid(1), m_settings.timeout);
    } catch (const CommandRunnerError &error) {
        if (office && error.kind() == CommandRunnerError::Kind::TimedOut)
            office->stop();
        throw;
    } catch (const CancellationError &) {
        if (office)
            office->stop();
        throw;
    }

    const QString output = QDir(outputFolder).filePath(QFileInfo(input).completeBaseName() + QLatin1Char('.')
                                                       + outputExtension(format));
    if (!isAcceptableOutput(output, format))
        return std::nullopt;
    return output;
}

void LibreOfficeConverter::stopRunningOffices()
{
    const std::lock_guard<std::timed_mutex> held(conversionLock());
    residentOffices().clear();
}
