/*
 * Presents one section of the shared failed-files model to a QListView. Each row is a
 * FailedFileItem copied from the model. The copy is kept in step by follow(), which runs on every
 * list or retry-flag signal. When the ids stay in the same order, only the rows that differ get
 * dataChanged. Any other change resets the whole list. The retry flag is cached too, because it
 * decides whether a row offers Retry and Ignore.
 */
#include "App/Views/FailedFiles/FailedFilesListModel.h"

#include "App/Views/FailedFiles/FailedFilesViewModel.h"

FailedFilesListModel::FailedFilesListModel(std::shared_ptr<FailedFilesViewModel> model, FailedFilesSection section,
                                           QObject *parent)
    : QAbstractListModel(parent)
    , m_model(std::move(model))
    , m_section(section)
    , m_items(m_model->items(section))
    , m_retrying(m_model->isRetrying())
{
    connect(m_model.get(), &FailedFilesViewModel::filesChanged, this, &FailedFilesListModel::follow);
    connect(m_model.get(), &FailedFilesViewModel::ignoredFilesChanged, this, &FailedFilesListModel::follow);
    connect(m_model.get(), &FailedFilesViewModel::isRetryingChanged, this, &FailedFilesListModel::follow);
}

void FailedFilesListModel::setSection(FailedFilesSection section)
{
    if (section == m_section)
        return;
    // Switching section swaps every row, so a reset is used rather than row-by-row signals.
    beginResetModel();
    m_section = section;
    m_items = m_model->items(section);
    endResetModel();
}

int FailedFilesListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

// Retrying is checked first, then succeeded, then a failure message. A status matching none of
// them is pending and gives 0, which agrees with the codes listed on StatusRole.
int FailedFilesListModel::statusCode(const RetryStatus &status)
{
    if (status.isRetrying())
        return 1;
    if (status.isSucceeded())
        return 2;
    if (status.failureMessage())
        return 3;
    return 0;
}

QVariant FailedFilesListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a child index gets an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FailedFileItem &item = m_items.at(index.row());
    const bool failedSection = m_section == FailedFilesSection::failed;
    switch (role) {
    case Qt::DisplayRole:
        return item.fileName;
    case Qt::ToolTipRole:
    case PathRole:
        return item.path;
    case ErrorTextRole:
        // Only the failed section shows a retry's own sentence. Ignored rows always show the
        // stored message.
        return failedSection ? item.errorText() : item.errorMessage;
    case Qt::AccessibleTextRole:
        return item.fileName + QStringLiteral(", ") + (failedSection ? item.errorText() : item.errorMessage);
    case Qt::AccessibleDescriptionRole:
        return item.path;
    case IdRole:
        return item.id;
    case StatusRole:
        return statusCode(item.retryStatus);
    case RetryActionsRole:
        // Retry and Ignore are offered only in the failed section, only while no retry runs
        // anywhere in the model, and never on a row whose retry succeeded.
        return failedSection && !m_retrying && !item.retryStatus.isSucceeded();
    case SectionRole:
        return int(m_section);
    default:
        return {};
    }
}

void FailedFilesListModel::follow()
{
    const QList<FailedFileItem> &now = m_model->items(m_section);
    const bool retrying = m_model->isRetrying();
    // Rows count as the same when the ids match position by position. Matching only the sizes
    // would not be enough.
    const bool sameRows = now.size() == m_items.size()
        && std::equal(now.cbegin(), now.cend(), m_items.cbegin(),
                      [](const FailedFileItem &a, const FailedFileItem &b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        m_items = now;
        m_retrying = retrying;
        endResetModel();
        return;
    }
    // A change of the retry flag alters RetryActionsRole on every row, so every row is signalled,
    // not only those whose item differs.
    const bool retryingChanged = retrying != m_retrying;
    m_retrying = retrying;
    for (qsizetype row = 0; row < now.size(); ++row) {
        // For example, ids [4, 7, 9] where only 7's retry status changed signal row 1 alone.
        // Ignoring 7 leaves [4, 9], and that resets the list.
        if (retryingChanged || !(now.at(row) == m_items.at(row))) {
            m_items[row] = now.at(row);
            emit dataChanged(index(int(row)), index(int(row)));
        }
    }
}
