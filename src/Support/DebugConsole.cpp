/*
 * Appends each message to a bounded in-memory list on the console's own thread and mirrors it to
 * the optional file writer while the persistence preference is on. Calls from other threads are
 * re-posted to that thread, so m_entries is only touched there.
 */
#include "Support/DebugConsole.h"

#include "Model/AppPreferences.h"
#include "Support/DebugLogFileWriter.h"

#include <QThread>

DebugConsole::DebugConsole(std::shared_ptr<DebugLogFileWriter> fileWriter, AppPreferences &preferences,
                           QObject *parent)
    : QObject(parent)
    , m_fileWriter(std::move(fileWriter))
    , m_preferences(preferences)
{
    if (m_fileWriter)
        m_fileWriter->append(DebugLogLevel::info, QStringLiteral("--- session started ---"),
                             QDateTime::currentDateTime());
}

DebugConsole::~DebugConsole() = default;

void DebugConsole::log(const QString &message, DebugLogLevel level)
{
    if (QThread::currentThread() != thread()) {
        // The lambda holds this as a raw pointer, so the console must outlive every queued call.
        QMetaObject::invokeMethod(this, [this, message, level] { log(message, level); }, Qt::QueuedConnection);
        return;
    }
    m_entries.append(DebugLogEntry{QUuid::createUuid(), QDateTime::currentDateTime(), level, message});
    emit entriesChanged();
    // The entry is appended before trimming, e.g. the 501st drops index 0, with entriesChanged
    // emitted twice.
    if (m_entries.size() > maxEntries) {
        m_entries.remove(0, m_entries.size() - maxEntries);
        emit entriesChanged();
    }
    // An unset preference counts as off.
    if (!m_fileWriter || !m_preferences.boolValue(QLatin1String(persistLogsKey)).value_or(false))
        return;
    m_fileWriter->append(level, message, QDateTime::currentDateTime());
}

void DebugConsole::clear()
{
    m_entries.clear();
    emit entriesChanged();
    if (m_fileWriter)
        m_fileWriter->clear();
}
