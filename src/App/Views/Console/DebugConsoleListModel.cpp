#include "App/Views/Console/DebugConsoleListModel.h"

#include "App/Views/Console/ConsoleTimeFormat.h"
#include "Support/DebugConsole.h"

#include <QMimeData>

#include <algorithm>

DebugConsoleListModel::DebugConsoleListModel(DebugConsole *console, QObject *parent)
    : QAbstractListModel(parent)
    , m_console(console)
{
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
    if (!m_console)
        return;
    const QList<DebugLogEntry> &now = m_console->entries();

    // The console only drops its oldest entries and appends new ones, so the rows kept are
    // those from the position of its first entry on.
    qsizetype kept = 0;
    if (!now.isEmpty()) {
        const QUuid firstID = now.first().id;
        const auto first = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                        [&firstID](const DebugLogEntry &entry) { return entry.id == firstID; });
        if (first != m_entries.cend()) {
            const qsizetype dropped = first - m_entries.cbegin();
            kept = m_entries.size() - dropped;
            if (dropped > 0) {
                beginRemoveRows({}, 0, int(dropped - 1));
                m_entries.remove(0, dropped);
                endRemoveRows();
            }
        }
    }
    if (kept == 0 && !m_entries.isEmpty()) {
        beginRemoveRows({}, 0, int(m_entries.size() - 1));
        m_entries.clear();
        endRemoveRows();
    }

    const bool sameKeptRows = std::equal(m_entries.cbegin(), m_entries.cend(), now.cbegin(), now.cbegin() + std::min(kept, now.size()),
                                         [](const DebugLogEntry &a, const DebugLogEntry &b) { return a.id == b.id; });
    if (!sameKeptRows || kept > now.size()) {
        beginResetModel();
        m_entries = now;
        endResetModel();
        return;
    }
    if (now.size() > m_entries.size()) {
        beginInsertRows({}, int(m_entries.size()), int(now.size() - 1));
        m_entries.append(now.sliced(m_entries.size()));
        endInsertRows();
    }
}
