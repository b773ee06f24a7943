#pragma once

#include "Model/VerifiedFileContent.h"

#include <functional>

// Hashes a whole file and proves the digest belongs to one revision of it: the revision
// is read before and after hashing and must not have moved.
namespace VerifiedFileContentReader {

// Asked before every chunk, on the hashing thread; true stops the work for now.
using DeferralPredicate = std::function<bool()>;

// Bytes hashed between two deferral or cancellation checks: the work stops within one
// chunk when asked to, and memory stays bounded whatever the file's size.
inline constexpr qsizetype chunkSize = 1024 * 1024;

// Reads the file at path in one pass. An empty predicate never defers. Errors:
// OnlineOnlyFileError; PosixError when the status cannot be read, the file cannot be
// opened or a read fails; ExtractionError "Duplicate verification requires a regular
// file" for anything but a regular file (a FIFO is never opened) and "File changed
// during duplicate verification" when the bytes read or the revision after hashing
// differ from the revision before; OCRWorkDeferred when the predicate says so, before
// the next chunk; CancellationError when the thread's current token is cancelled,
// checked before the first chunk and after each one.
VerifiedFileContent read(const QString &path, const DeferralPredicate &shouldDefer = {});

} // namespace VerifiedFileContentReader
