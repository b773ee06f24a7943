#pragma once

#include "Model/SearchResult.h"

#include <QAbstractListModel>

// The locations of one group of identical files listed so far, one row each, in the order
// the store gave them; pages are added at the end.
class DuplicateLocationsListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
    };

    using QAbstractListModel::QAbstractListModel;

    const QList<SearchResult> &locations() const { return m_locations; }
    void append(const QList<SearchResult> &page);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<SearchResult> m_locations;
};
