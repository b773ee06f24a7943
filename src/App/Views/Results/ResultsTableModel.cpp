/*
 * Serves search results to the result table, one row per result and one column per entry of
 * ResultsTableColumns. setRows replaces the rows as a whole, reporting a pure append to views as
 * inserted rows and anything else as a reset. Author and Created are not stored in the rows; data
 * asks the lookup set from outside, per path, on every read, and metadataChanged tells views to
 * read those two columns again.
 */
#include "App/Views/Results/ResultsTableModel.h"

#include "App/Views/Results/ResultRowText.h"

#include <algorithm>

bool ResultsTableModel::setRows(QList<SearchResult> rows)
{
    const qsizetype old = m_rows.size();
    // An extension is a list at least as long whose first rows equal the old ones; the size test
    // runs first, so std::equal never reads past the new list. Fifty rows followed by the same
    // fifty plus fifty more insert rows 50 to 99 and return true.
    const bool extends = rows.size() >= old && std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin());
    if (extends) {
        if (rows.size() == old) {
            // An equal list is still moved in, with no signal to views, and reports false.
            m_rows = std::move(rows);
            return false;
        }
        beginInsertRows({}, int(old), int(rows.size() - 1));
        m_rows = std::move(rows);
        endInsertRows();
        return true;
    }
    // Any other change, including a shorter list, resets the model and reports false.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return false;
}

int ResultsTableModel::rowOf(qint64 id) const
{
    // A linear scan giving the first row with the id, or -1 when none has it.
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        if (m_rows.at(index).id == id)
            return int(index);
    }
    return -1;
}

void ResultsTableModel::setMetadataLookup(MetadataLookup lookup)
{
    m_metadata = std::move(lookup);
    metadataChanged();
}

std::optional<ResultMetadata> ResultsTableModel::metadata(const QString &path) const
{
    if (!m_metadata)
        return std::nullopt;
    return m_metadata(path);
}

void ResultsTableModel::metadataChanged()
{
    if (m_rows.isEmpty())
        return;
    // The range spans the Author to Created columns, relying on their order in the enum.
    emit dataChanged(index(0, int(ResultsColumn::author)), index(int(m_rows.size() - 1), int(ResultsColumn::created)));
}

int ResultsTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no child rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ResultsTableColumns::count();
}

QVariant ResultsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SearchResult &result = m_rows.at(index.row());
    const auto column = ResultsColumn(index.column());
    // Tool tips show the full path, for the Name and Path columns only.
    if (role == Qt::ToolTipRole) {
        if (column == ResultsColumn::name || column == ResultsColumn::path)
            return result.path;
        return {};
    }
    // Accessible text is the same as the displayed text.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (column) {
    case ResultsColumn::name:
        return result.fileName;
    case ResultsColumn::type:
        return result.fileType;
    case ResultsColumn::author: {
        const std::optional<ResultMetadata> known = metadata(result.path);
        // No lookup, an unknown path or a nothing author from ResultRowText all show the
        // missing-metadata placeholder.
        return ResultRowText::author(known ? known->author : std::nullopt).value_or(ResultRowText::missingMetadata);
    }
    case ResultsColumn::created: {
        const std::optional<ResultMetadata> known = metadata(result.path);
        if (known && known->createdAt)
            return ResultRowText::dateTime(*known->createdAt);
        return ResultRowText::missingMetadata;
    }
    case ResultsColumn::size:
        return ResultRowText::size(result.size);
    case ResultsColumn::path:
        return ResultRowText::pathColumn(result);
    case ResultsColumn::date:
        return ResultRowText::dateTime(result.modifiedAt);
    }
    return {};
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal sections within the column count have titles; rows have no header text.
    if (orientation != Qt::Horizontal || section < 0 || section >= ResultsTableColumns::count())
        return {};
    if (role == Qt::DisplayRole)
        return ResultsTableColumns::spec(ResultsColumn(section)).title;
    return {};
}
