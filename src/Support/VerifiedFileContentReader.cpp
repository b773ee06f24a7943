#include "Support/VerifiedFileContentReader.h"

#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationToken.h"
#include "Support/FileDescriptor.h"
#include "Support/LocalFileAvailability.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/Sha256.h"

#include <QFile>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace VerifiedFileContentReader {

namespace {

ExtractionError fileChanged()
{
    return ExtractionError(QStringLiteral("File changed during duplicate verification"));
}

} // namespace

VerifiedFileContent read(const QString &path, const DeferralPredicate &shouldDefer)
{
    LocalFileAvailability::requireDownloaded(path);
    const VerifiedFileContent::Revision before = VerifiedFileContent::Revision::read(path);

    // A FIFO swapped in since the status was read opens without blocking, yields no
    // bytes, and the size check below reports the change.
    const FileDescriptor file = FileDescriptor::openForReading(QFile::encodeName(path));
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const CancellationToken cancellation = CancellationToken::current();
    Sha256 hash;
    qint64 byteCount = 0;
    cancellation.throwIfCancelled();

    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(chunkSize);
    for (;;) {
        if (shouldDefer && shouldDefer())
            throw OCRWorkDeferred();
        const ssize_t count = ::read(file.get(), buffer.get(), size_t(chunkSize));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PosixError::fromErrno(errno);
        }
        if (count == 0)
            break;
        hash.update(buffer.get(), size_t(count));
        byteCount += count;
        cancellation.throwIfCancelled();
    }

    if (byteCount != before.file.size)
        throw fileChanged();
    // Appends, truncations, rewrites (even with the modification time put back), renames
    // over the path and permission changes all move the size, the times or the inode.
    if (VerifiedFileContent::Revision::read(path) != before)
        throw fileChanged();
    return {.digest = hash.hexDigest(), .revision = before};
}

} // namespace VerifiedFileContentReader
