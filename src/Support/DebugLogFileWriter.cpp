/*
 * Formats log lines and hands every write and clear to a serial queue, so the single-threaded
 * DebugLogFile runs them one at a time in call order. flush() blocks until everything enqueued so
 * far has run.
 */
#include "Support/DebugLogFileWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>

DebugLogFileWriter::DebugLogFileWriter(QString directory, std::uint64_t rotationLimitBytes)
    : m_file(std::move(directory), rotationLimitBytes)
    , m_queue("veltora.debug-log")
{
}

QString DebugLogFileWriter::directoryBesideDatabase(const QString &databasePath)
{
    // E.g. "/data/app.db" gives "/data/logs".
    return QFileInfo(databasePath).absolutePath() + QLatin1String("/logs");
}

QByteArray DebugLogFileWriter::formatLine(DebugLogLevel level, const QString &message, const QDateTime &timestamp)
{
    // Built from numbers rather than a locale's formatter, so the digits are always ASCII.
    const QDateTime local = timestamp.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // Zero-padded fields keep every prefix the same width: four-digit year, two digits from month
    // to second, three for milliseconds.
    const QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d [", date.year(), date.month(),
                                           date.day(), time.hour(), time.minute(), time.second(), time.msec())
        + toString(level) + QLatin1String("] ") + message + QLatin1Char('\n');
    return text.toUtf8();
}

void DebugLogFileWriter::append(DebugLogLevel level, const QString &message, const QDateTime &timestamp)
{
    // Arguments are copied into the task but this is held by pointer, so the writer must outlive
    // pending tasks; formatting happens when the task runs.
    m_queue.enqueue([this, level, message, timestamp] { m_file.write(formatLine(level, message, timestamp)); });
}

void DebugLogFileWriter::clear()
{
    m_queue.enqueue([this] { m_file.clear(); });
}

void DebugLogFileWriter::flush()
{
    m_queue.waitUntilIdle();
}
