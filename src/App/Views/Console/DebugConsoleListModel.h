#pragma once

#include "Support/DebugLogEntry.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class DebugConsole;

// The console's entries as list rows, oldest first. Each change of the console becomes
// row removals and insertions matched by entry id (the oldest dropped at the top, new ones
// added at the bottom), so a view keeps its selection and scroll position across them.
class DebugConsoleListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        LevelRole = Qt::UserRole + 1,
        TimestampRole,
        IdRole,
        // The time as the row shows it.
        TimeTextRole,
    };

    explicit DebugConsoleListModel(DebugConsole *console, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    const QList<DebugLogEntry> &entries() const { return m_entries; }

    // "Info", "Success", "Warning", "Error".
    static QString levelLabel(DebugLogLevel level);
    // The entry as the clipboard and assistive technology read it: level, ": ", message.
    static QString accessibleText(const DebugLogEntry &entry);
    // The rows' text for the clipboard, in row order: time, a space, level, ": ", message.
    QString copiedText(const QModelIndexList &indexes) const;

private:
    void follow();

    QPointer<DebugConsole> m_console;
    QList<DebugLogEntry> m_entries;
};
