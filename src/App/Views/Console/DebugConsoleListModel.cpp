/*
 * Keeps its own copy of the console's entries and brings it up to date on each entriesChanged.
 * First it removes rows from the top up to the console's first entry. If what remains is not the
 * start of the console's list, it resets; otherwise it inserts the new tail. Copying and drag mime
 * data join the chosen rows as plain text in row order.
 */
#include "App/Views/Console/DebugConsoleListModel.h"

#include "App/Views/Console/ConsoleTimeFormat.h"
#include "Support/DebugConsole.h"

#include <QMimeData>

#include <algorithm>

DebugConsoleListModel::DebugConsoleListModel(DebugConsole *console, QObject *parent)
    : QAbstractListModel(parent)
    , m_console(console)
{
    // With no console the model stays empty and is never updated.
    if (!console)
        return;
    m_entries = console->entries();
    connect(console, &DebugConsole::entriesChanged, this, &DebugConsoleListModel::follow);
}

int DebugConsoleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant DebugConsoleListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are out of range, belong to another model or have a parent, so the row
    // read below always exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DebugLogEntry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.message;
    case Qt::AccessibleTextRole:
        return accessibleText(entry);
    case LevelRole:
        return int(entry.level);
    case TimestampRole:
        return entry.timestamp;
    case IdRole:
        return entry.id;
    case TimeTextRole:
        return ConsoleTimeFormat::timeText(entry.timestamp);
    default:
        return {};
    }
}

QStringList DebugConsoleListModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData *DebugConsoleListModel::mimeData(const QModelIndexList &indexes) const
{
    auto *data = new QMimeData;
    data->setText(copiedText(indexes));
    return data;
}

QString DebugConsoleListModel::levelLabel(DebugLogLevel level)
{
    switch (level) {
    case DebugLogLevel::info:
        return QStringLiteral("Info");
    case DebugLogLevel::success:
        return QStringLiteral("Success");
    case DebugLogLevel::warning:
        return QStringLiteral("Warning");
    case DebugLogLevel::error:
        return QStringLiteral("Error");
    }
    return {};
}

QString DebugConsoleListModel::accessibleText(const DebugLogEntry &entry)
{
    return levelLabel(entry.level) + QStringLiteral(": ") + entry.message;
}

QString DebugConsoleListModel::copiedText(const QModelIndexList &indexes) const
{
    QList<int> rows;
    // Invalid indexes and those of other models are skipped. Sorting and removing duplicates then
    // gives one line per row in row order, whatever order the selection was made in.
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.model() == this)
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList lines;
    for (const int row : std::as_const(rows)) {
        const DebugLogEntry &entry = m_entries.at(row);
        lines.append(ConsoleTimeFormat::timeText(entry.timestamp) + u' ' + accessibleText(entry));
    }
    return lines.join(u'\n');
}

void DebugConsoleListModel::follow()
{
    // m_console is a QPointer, so it is null once the console has been destroyed.
    if (!m_console)
        return;
    const QList<DebugLogEntry> &now = m_console->entries();
    const auto sameID = [](const DebugLogEntry &a, const DebugLogEntry &b) { return a.id == b.id; };

    // The console only drops its oldest entries and appends new ones: the rows above its
    // first entry are gone from the top, and every row when that entry is not among them.
    qsizetype dropped = m_entries.size();
    if (!now.isEmpty()) {
        const auto first = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                        [&now](const DebugLogEntry &entry) { return entry.id == now.first().id; });
        dropped = first - m_entries.cbegin();
    }
    if (dropped > 0) {
        beginRemoveRows({}, 0, int(dropped - 1));
        m_entries.remove(0, dropped);
        endRemoveRows();
    }

    // What is left must be where the console's entries begin; anything else is shown afresh.
    if (m_entries.size() > now.size() || !std::equal(m_entries.cbegin(), m_entries.cend(), now.cbegin(), sameID)) {
        beginResetModel();
        m_entries = now;
        endResetModel();
        return;
    }
    if (now.size() > m_entries.size()) {
        // Only the tail past the kept rows is inserted; in the example that is E, at row 2.
        beginInsertRows({}, int(m_entries.size()), int(now.size() - 1));
        m_entries.append(now.sliced(m_entries.size()));
        endInsertRows();
    }
}
