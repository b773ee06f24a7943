#pragma once

#include "App/Views/FailedFiles/FailedFileItem.h"

#include <QAbstractListModel>

#include <memory>

class FailedFilesViewModel;

// One section of the failed-files model as list rows. Follows the model's lists: a change
// that keeps the rows' ids in place updates those rows, anything else resets the list.
class FailedFilesListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        ErrorTextRole,
        IdRole,
        // An int: 0 pending, 1 retrying, 2 succeeded, 3 failed.
        StatusRole,
        // Whether the row offers Retry and Ignore now.
        RetryActionsRole,
        SectionRole,
    };

    FailedFilesListModel(std::shared_ptr<FailedFilesViewModel> model, FailedFilesSection section,
                         QObject *parent = nullptr);

    FailedFilesSection section() const { return m_section; }
    void setSection(FailedFilesSection section);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static int statusCode(const RetryStatus &status);

private:
    void follow();

    std::shared_ptr<FailedFilesViewModel> m_model;
    FailedFilesSection m_section;
    QList<FailedFileItem> m_items;
    bool m_retrying = false;
};
