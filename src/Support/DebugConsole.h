#pragma once

#include "Support/DebugLogEntry.h"

#include <QList>
#include <QObject>

#include <memory>

class AppPreferences;
class DebugLogFileWriter;

// The system's one logging facility: keeps the newest 500 entries for the console panel
// and, while "Save diagnostic logs" is on, mirrors each entry as a line into the log
// file. Lives on the main thread, where the views observe it through entriesChanged().
class DebugConsole final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maxEntries = 500;
    static constexpr const char *persistLogsKey = "veltora.persistDebugLogs";

    // Without a writer nothing ever reaches a file. With one, the line
    // "--- session started ---" is written at once, whatever the setting says.
    DebugConsole(std::shared_ptr<DebugLogFileWriter> fileWriter, AppPreferences &preferences,
                 QObject *parent = nullptr);
    ~DebugConsole() override;

    // Oldest first; at most maxEntries.
    const QList<DebugLogEntry> &entries() const { return m_entries; }

    // Never fails. The setting is read at every call, so switching it takes effect at
    // the next line. A call from another thread is handed to the console's thread.
    void log(const QString &message, DebugLogLevel level = DebugLogLevel::info);
    // Empties the console and deletes the log files, whatever the setting says.
    void clear();

signals:
    // Emitted for every change of entries(): once for an added entry, once more when
    // the oldest were dropped to keep the bound, and once for clear().
    void entriesChanged();

private:
    QList<DebugLogEntry> m_entries;
    std::shared_ptr<DebugLogFileWriter> m_fileWriter;
    AppPreferences &m_preferences;
};
