#pragma once

#include "Support/DebugLogFile.h"
#include "Support/DebugLogLevel.h"
#include "Support/SerialWorkQueue.h"

#include <cstdint>

class QByteArray;
class QDateTime;

// Mirrors console lines into the log files on a serial, low-priority thread of its own:
// callers never wait on file input and output, and lines reach the file in the order
// of the calls, with a clear() falling between the lines queued before and after it.
//
// Destroying the writer first runs every line still queued, so none is lost when the
// console goes away.
class DebugLogFileWriter {
public:
    // 5,000,000 bytes, decimal.
    static constexpr std::uint64_t standardRotationLimit = 5'000'000;

    // Touches no file: the folder and "veltora.log" are created by the first line.
    DebugLogFileWriter(QString directory, std::uint64_t rotationLimitBytes);

    // The folder "logs" beside the database file.
    static QString directoryBesideDatabase(const QString &databasePath);

    // One line: the time as "yyyy-MM-dd HH:mm:ss.SSS" in local time, " [", the level,
    // "] ", the message unchanged (line breaks and all) and a line feed, in UTF-8.
    static QByteArray formatLine(DebugLogLevel level, const QString &message, const QDateTime &timestamp);

    void append(DebugLogLevel level, const QString &message, const QDateTime &timestamp);
    void clear();
    // Blocks until everything queued so far is written; for shutdown and tests.
    void flush();

private:
    // Declared before the queue so that it outlives the jobs the queue's destructor runs.
    DebugLogFile m_file;
    SerialWorkQueue m_queue;
};
