/*
 * Converts a WordPerfect document by running libwpd's wpd2text or wpd2html on a private copy of
 * it. convert finds the executable and checks the document's size, first by its status and then by
 * reading it. It writes the bytes into a fresh folder that is removed when convert returns or
 * throws. It then runs the converter through the injected runner and turns a reported password
 * protection into its own error.
 */
#include "Extractors/WordPerfectConverter.h"

#include "Extractors/FileContents.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationToken.h"
#include "Support/CommandRunnerError.h"
#include "Support/LocalFileAvailability.h"
#include "Support/RunningExecutable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString executableName(WordPerfectConversionFormat format)
{
    // htmlFormat gives "wpd2html"; textFormat gives "wpd2text".
    return QStringLiteral("wpd2")
        + (format == WordPerfectConversionFormat::htmlFormat ? QStringLiteral("html") : QStringLiteral("text"));
}

ExtractionError tooLarge()
{
    return ExtractionError(QStringLiteral("This WordPerfect file exceeds the 64 MB conversion limit."));
}

// The size comes from the file's status, so a document over the limit is refused before any of it
// is read.
qint64 fileSize(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    return status.st_size;
}

void writeNewFile(const QString &path, const QByteArray &bytes)
{
    // O_EXCL fails rather than reuse an existing file, so the converter reads only the bytes
    // written here; mode 0600 keeps the copy to the user.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw PosixError::fromErrno(errno);
    qsizetype written = 0;
    // write may take fewer bytes than asked, so the loop resumes from the count already written
    // and retries when a signal interrupts it.
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved first because close may overwrite it.
            const int error = errno;
            ::close(descriptor);
            throw PosixError::fromErrno(error);
        }
        written += count;
    }
    // close can report an error from earlier writes, so its failure is thrown too.
    if (::close(descriptor) != 0)
        throw PosixError::fromErrno(errno);
}

// A folder of its own for one conversion, readable by the user alone, removed with
// everything in it when the conversion ends; a failure to remove it is ignored.
class ConversionFolder {
public:
    // The name joins a fixed prefix to a new UUID in upper case without braces, so each conversion
    // gets a folder of its own.
    ConversionFolder()
        : m_path(QDir(QDir::tempPath())
                     .filePath(QStringLiteral("veltora-wpd-")
                               + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()))
    {
        const QByteArray native = QFile::encodeName(m_path);
        if (::mkdir(native.constData(), 0700) != 0)
            throw PosixError::fromErrno(errno);
        // The process's umask must not widen or narrow what the folder allows.
        ::chmod(native.constData(), 0700);
    }
    ~ConversionFolder() { QDir(m_path).removeRecursively(); }
    ConversionFolder(const ConversionFolder &) = delete;
    ConversionFolder &operator=(const ConversionFolder &) = delete;

    QString filePath(const QString &name) const { return QDir(m_path).filePath(name); }

private:
    QString m_path;
};

bool reportsPasswordProtection(const CommandRunnerError &error)
{
    if (error.kind() != CommandRunnerError::Kind::NonZeroExit)
        return false;
    if (error.code() == WordPerfectConverter::passwordProtectedExitStatus)
        return true;
    // libwpd's converters exit with 1 for every failure and tell a protected document
    // apart only in their message.
    return error.code() == 1 && error.standardError().contains(QLatin1String("password protected"), Qt::CaseInsensitive);
}

}

WordPerfectConverter::WordPerfectConverter(std::shared_ptr<const CommandRunning> runner)
    : m_runner(std::move(runner))
{
}

std::optional<QString> WordPerfectConverter::executablePath(WordPerfectConversionFormat format)
{
    return executablePath(format, RunningExecutable::folder());
}

std::optional<QString> WordPerfectConverter::executablePath(WordPerfectConversionFormat format,
                                                            const QString &executableFolder)
{
    const QString name = executableName(format);
    // An empty folder skips the look beside the executable and goes straight to PATH.
    if (!executableFolder.isEmpty()) {
        const QFileInfo beside(QDir(executableFolder).filePath(name));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

QByteArray WordPerfectConverter::convert(const QString &path, WordPerfectConversionFormat format) const
{
    const CancellationToken token = CancellationToken::current();
    token.throwIfCancelled();
    const std::optional<QString> executable = executablePath(format);
    if (!executable)
        throw ExtractionError(QStringLiteral("The WordPerfect converter is missing from this build."));
    LocalFileAvailability::requireDownloaded(path);
    // A document that is too large by its status is refused here, without reading it.
    if (fileSize(path) > maximumDocumentSize)
        throw tooLarge();
    // One byte past the limit is read, so a file that grew after stat still shows as too large:
    // 67,108,864 bytes pass, 67,108,865 are refused.
    const QByteArray bytes = FileContents::readPrefix(path, maximumDocumentSize + 1);
    if (bytes.size() > maximumDocumentSize)
        throw tooLarge();

    token.throwIfCancelled();
    // The folder outlives the run below, and its destructor removes the copy once the output is
    // returned or an error leaves convert.
    const ConversionFolder folder;
    const QString input = folder.filePath(QStringLiteral("input.wpd"));
    writeNewFile(input, bytes);

    token.throwIfCancelled();
    try {
        return m_runner->run(*executable, {input}, timeout);
    } catch (const CommandRunnerError &error) {
        if (reportsPasswordProtection(error))
            throw WordPerfectConversionError::passwordProtected();
        throw;
    }
}
