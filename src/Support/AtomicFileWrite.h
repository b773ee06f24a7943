#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

// Replaces the file at path with bytes in one step: a reader, or the next start after a
// crash, finds the old file or the new one whole, never a part. The new file gets mode.
// Throws PosixError with the failing call's errno, so a caller can tell a full disk
// (ENOSPC) from other failures; the temporary file is removed then.
void writeFileAtomically(const QString &path, QByteArrayView bytes, mode_t mode);
