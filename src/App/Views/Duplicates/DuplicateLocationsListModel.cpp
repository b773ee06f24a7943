/*
 * Keeps a flat list of locations that only grows: append adds a whole page at the end inside the
 * insert signals views need, and data serves each row's file name and path.
 */
#include "App/Views/Duplicates/DuplicateLocationsListModel.h"

void DuplicateLocationsListModel::append(const QList<SearchResult> &page)
{
    // An empty page returns at once; otherwise the range would end before it starts, e.g. 100 rows
    // plus 0 would give rows 100 to 99.
    if (page.isEmpty())
        return;
    // With 100 rows held, a page of 100 inserts rows 100 to 199.
    beginInsertRows({}, int(m_locations.size()), int(m_locations.size() + page.size() - 1));
    m_locations.append(page);
    endInsertRows();
}

int DuplicateLocationsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_locations.size());
}

QVariant DuplicateLocationsListModel::data(const QModelIndex &index, int role) const
{
    // Any index that is invalid or belongs under a parent gets an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SearchResult &location = m_locations.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return location.fileName;
    case PathRole:
    case Qt::AccessibleDescriptionRole:
        return location.path;
    default:
        return {};
    }
}
