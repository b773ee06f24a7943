#pragma once

#include <QByteArray>
#include <QString>

// Reading a file's bytes for an extractor: opened without waiting (never blocking on a
// FIFO swapped in), closed on every exit, read until the limit or the end even when the
// system hands the bytes over in pieces. Every failure throws PosixError.
namespace FileContents {

// The first limit bytes of the file, or all of it when shorter. Ask for one byte more than
// a size limit to tell a file at the limit from a longer one.
QByteArray readPrefix(const QString &path, qint64 limit);

// The whole file.
QByteArray readAll(const QString &path);

}
