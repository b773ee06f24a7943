#pragma once

#include "Support/FileDescriptor.h"

#include <QByteArray>

#include <optional>

class QString;

// An archive as the ZIP reader sees it: a file opened once, its size taken then, and read
// by position only, so that the reader holds the bytes it asks for and never the file.
// Nothing past the size taken at opening is read, so a file that grows meanwhile reads as
// it was; one cut shorter meanwhile reads short.
class ZIPArchiveFile {
public:
    // Throws PosixError when the file cannot be opened or its status read.
    explicit ZIPArchiveFile(const QString &path);

    qint64 size() const { return m_size; }

    // Up to length bytes at offset: fewer where the file ends, none from beyond it. Throws
    // PosixError.
    QByteArray read(qint64 offset, qint64 length) const;

    // Exactly length bytes at offset, or none when they do not all lie in the file. Throws
    // PosixError.
    std::optional<QByteArray> readExactly(qint64 offset, qint64 length) const;

private:
    FileDescriptor m_file;
    qint64 m_size = 0;
};
