#pragma once

#include "App/Views/Results/ResultsTableColumns.h"
#include "Model/SearchResult.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>
#include <optional>

// What the Author and Created columns show of a file, when its metadata has been read.
struct ResultMetadata {
    std::optional<QString> author;
    std::optional<double> createdAt;
};

// The displayed rows of the result list, one per row, in the columns of
// ResultsTableColumns. It shares the list it is given (no row is copied), and tells its
// views of rows added at the end as insertions, so the table keeps its scroll position and
// selection while pages arrive.
class ResultsTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // Reads what is known of a path's metadata; none when nothing has been read yet.
    using MetadataLookup = std::function<std::optional<ResultMetadata>(const QString &path)>;

    using QAbstractTableModel::QAbstractTableModel;

    const QList<SearchResult> &rows() const { return m_rows; }
    const SearchResult &row(int index) const { return m_rows.at(index); }
    // Returns true when the rows extended the old ones and were appended; false when the
    // model was reset (or nothing changed).
    bool setRows(QList<SearchResult> rows);
    // The row showing the id, or -1.
    int rowOf(qint64 id) const;

    void setMetadataLookup(MetadataLookup lookup);
    std::optional<ResultMetadata> metadata(const QString &path) const;
    // The metadata of some paths changed: the Author and Created cells are drawn again.
    void metadataChanged();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<SearchResult> m_rows;
    MetadataLookup m_metadata;
};
