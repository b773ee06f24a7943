#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

// Which crash the new file must outlive whole: one of the machine (it reaches the disk
// before it replaces the old one, at the price of a sync) or only one of this process.
enum class FileDurability { machine, process };

// Replaces the file at path with bytes in one step: a reader, or the next start after a
// crash the durability covers, finds the old file or the new one whole, never a part. The
// new file gets mode. Throws PosixError with the failing call's errno, so a caller can
// tell a full disk (ENOSPC) from other failures; the temporary file is removed then.
void writeFileAtomically(const QString &path, QByteArrayView bytes, mode_t mode,
                         FileDurability durability = FileDurability::machine);
