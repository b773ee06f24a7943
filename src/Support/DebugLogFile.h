#pragma once

#include <QString>

#include <cstdint>

class QByteArray;

// The two log files in one folder: "veltora.log", only ever appended to, and its one
// predecessor "veltora.log.1". Single-threaded: DebugLogFileWriter runs every call on
// its serial queue.
//
// The file stays open between lines and its size is tracked here (the length found on
// opening plus every line written since), so no line asks the file system for it.
// Every file-system failure is swallowed: the line is dropped, the handle closed, and
// the next line tries to open the file again.
class DebugLogFile {
public:
    DebugLogFile(QString directory, std::uint64_t rotationLimitBytes);
    ~DebugLogFile();
    DebugLogFile(const DebugLogFile &) = delete;
    DebugLogFile &operator=(const DebugLogFile &) = delete;

    QString currentPath() const;
    QString previousPath() const;

    // Appends one finished line. A file already past the limit (strictly) is first moved
    // to "veltora.log.1", so a file can exceed the limit by at most its last line.
    void write(const QByteArray &line);
    // Closes and deletes both files; the folder stays.
    void clear();

private:
    void openHandle();
    void rotate();
    void closeHandle();

    const QString m_directory;
    const std::uint64_t m_rotationLimitBytes;
    int m_handle = -1;
    std::uint64_t m_bytesWritten = 0;
};
