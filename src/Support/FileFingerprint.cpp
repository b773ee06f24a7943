#include "Support/FileFingerprint.h"

#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationToken.h"
#include "Support/FileDescriptor.h"
#include "Support/LocalFileAvailability.h"
#include "Support/Sha256.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileFingerprint {

namespace {

constexpr qint64 edgeLength = 65536;
constexpr qsizetype maximumPackageFiles = 10000;
constexpr qint64 maximumPackageBytes = 500 * 1024 * 1024;

ExtractionError notFingerprintable()
{
    return ExtractionError(QStringLiteral("Only regular files and document packages can be fingerprinted"));
}

// Seconds since 1970 as the shortest digits that read back as the same double, in plain
// notation and always with a fraction part: 1700000000.0, 1700000000.25.
QByteArray timeText(double seconds)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QByteArray text(buffer, result.ptr - buffer);
    if (!text.contains('.'))
        text += ".0";
    return text;
}

// The names in one folder of the package, "." and ".." left out. relativeFolder is empty
// for the package itself, else like "/Data".
std::vector<QByteArray> memberNames(const QByteArray &packagePath, const QByteArray &relativeFolder)
{
    DIR *folder = ::opendir((packagePath + relativeFolder).constData());
    if (!folder) {
        if (relativeFolder.isEmpty())
            throw ExtractionError(QStringLiteral("Could not read document package"));
        throw PosixError::fromErrno(errno);
    }
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(folder);
    if (readError != 0)
        throw PosixError::fromErrno(readError);
    return names;
}

} // namespace

QString fingerprint(const QString &path)
{
    LocalFileAvailability::requireDownloaded(path);

    const QByteArray nativePath = QFile::encodeName(path);
    struct stat status {};
    if (::stat(nativePath.constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    if (S_ISDIR(status.st_mode))
        return packageMetadata(path).fingerprint;
    if (!S_ISREG(status.st_mode))
        throw notFingerprintable();

    // A FIFO swapped in since the status was read opens without blocking and is refused
    // by the status of the open file.
    const FileDescriptor file = FileDescriptor::openForReading(nativePath);
    // The open file's own status, not the path's: the size must describe the bytes read.
    if (::fstat(file.get(), &status) != 0)
        throw PosixError::fromErrno(errno);
    if (!S_ISREG(status.st_mode))
        throw notFingerprintable();

    const qint64 size = qint64(status.st_size);
    const QByteArray head = file.readAt(0, edgeLength);
    const QByteArray tail = size > edgeLength ? file.readAt(size - edgeLength, edgeLength) : QByteArray();

    Sha256 hash;
    hash.update(head.constData(), size_t(head.size()));
    hash.update(tail.constData(), size_t(tail.size()));
    const QByteArray sizeText = QByteArray::number(size);
    hash.update(sizeText.constData(), size_t(sizeText.size()));
    return hash.hexDigest();
}

PackageMetadata packageMetadata(const QString &path)
{
    LocalFileAvailability::requireDownloaded(path);

    const CancellationToken cancellation = CancellationToken::current();
    QByteArray packagePath = QFile::encodeName(path);
    while (packagePath.size() > 1 && packagePath.endsWith('/'))
        packagePath.chop(1);

    qint64 totalSize = 0;
    double latest = distantPast;
    // Lines hold raw name bytes: Linux names are bytes, compared byte for byte, and byte
    // order of UTF-8 is code-point order.
    std::vector<QByteArray> lines;

    // Each folder is listed and closed before its members are visited, so a deep tree
    // never holds more than one folder open.
    std::vector<QByteArray> pendingFolders {QByteArray()};
    while (!pendingFolders.empty()) {
        const QByteArray folder = std::move(pendingFolders.back());
        pendingFolders.pop_back();
        for (const QByteArray &name : memberNames(packagePath, folder)) {
            cancellation.throwIfCancelled();

            const QByteArray relativePath = folder + '/' + name;
            const QByteArray memberPath = packagePath + relativePath;
            struct stat status {};
            if (::lstat(memberPath.constData(), &status) != 0)
                throw PosixError::fromErrno(errno);
            if (S_ISDIR(status.st_mode)) {
                pendingFolders.push_back(relativePath);
                continue;
            }
            // Links, FIFOs, sockets and devices contribute nothing and are never opened.
            if (!S_ISREG(status.st_mode))
                continue;

            LocalFileAvailability::requireDownloaded(QFile::decodeName(memberPath));
            const qint64 size = qint64(status.st_size);
            const double modified = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
            totalSize += size;
            latest = std::max(latest, modified);
            lines.push_back(relativePath + ':' + QByteArray::number(size) + ':' + timeText(modified));

            if (qsizetype(lines.size()) > maximumPackageFiles || totalSize > maximumPackageBytes)
                throw ExtractionError(QStringLiteral("Document package exceeds extraction limits"));
        }
    }

    std::sort(lines.begin(), lines.end());
    Sha256 hash;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            hash.update("\n", 1);
        hash.update(lines[i].constData(), size_t(lines[i].size()));
    }
    return {.size = totalSize, .modifiedAt = latest, .fingerprint = hash.hexDigest()};
}

} // namespace FileFingerprint
