#pragma once

#include "Model/MaroviError.h"

class QString;

// Whether a file's content is on this computer. Every reader of a person's files asks
// first, so that an online-only file is deferred instead of downloaded behind their back.
//
// Linux file systems have no online-only (dataless) files: a file's status carries no
// such flag, and network or FUSE volumes fetch content on read without marking it. So
// on Linux every file is available, and the answers below say exactly that. Callers
// still ask, and still handle OnlineOnlyFileError, because the question belongs to
// their logic, not to the platform.
namespace LocalFileAvailability {

class OnlineOnlyFileError : public MaroviError {
public:
    OnlineOnlyFileError();
};

// Never fails; false for a path whose status cannot be read.
bool isOnlineOnly(const QString &path);

// Throws OnlineOnlyFileError for an online-only file; returns normally otherwise, also
// when the status cannot be read (the caller's own read will report that).
void requireDownloaded(const QString &path);

} // namespace LocalFileAvailability
