#pragma once

#include <QtGlobal>

class QByteArray;

// Owns one open file descriptor and closes it on every exit. A failed close is ignored:
// the descriptors held here are only read from, so nothing can be lost by it.
class FileDescriptor {
public:
    // Opens for reading, never waiting: a path swapped for a FIFO since its status was
    // read must not block the opener until some writer appears. Throws PosixError.
    static FileDescriptor openForReading(const QByteArray &nativePath);

    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_descriptor; }

    // Whether descriptor can be read now without waiting (data, an end of file, or for a
    // pidfd the end of its process); false for -1.
    static bool isReadable(int descriptor);

    // Reads up to length bytes at offset, without moving the file position; fewer only at
    // the end of the file. Throws PosixError.
    QByteArray readAt(qint64 offset, qint64 length) const;

private:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor;
};
