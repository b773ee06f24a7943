#pragma once

#include "App/Views/Duplicates/DuplicateLocationDelegate.h"
#include "App/Views/Duplicates/DuplicateLocationsListModel.h"
#include "Model/DuplicateGroupKey.h"
#include "Support/CancellationSource.h"

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QList>
#include <QPointer>

#include <optional>

class FileActions;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class SearchViewModel;

// The sheet that lists every indexed location of one group of identical files, 100 at a
// time, whatever the current search and its filters, with Open, Show in File Manager and
// Copy Path for each: buttons drawn in the row, and keys and a menu on the current row.
// Closing it (Close or Escape) rejects the dialog.
class DuplicateLocationsView final : public QDialog {
    Q_OBJECT

public:
    static constexpr qint64 pageSize = 100;

    // Starts fetching the first page at once; that fetch is cancelled when the sheet goes.
    // `fileActions` defaults to the desktop's.
    DuplicateLocationsView(DuplicateGroupKey key, SearchViewModel *search, QWidget *parent = nullptr,
                           FileActions *fileActions = nullptr);
    ~DuplicateLocationsView() override;

    const QList<SearchResult> &locations() const { return m_listModel->locations(); }
    QListView *list() const { return m_list; }
    DuplicateLocationsListModel *listModel() const { return m_listModel; }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_more; }
    const std::optional<QString> &error() const { return m_error; }

    // Fetches the next page, unless a fetch is running. A fetch started here is not
    // cancelled when the sheet closes; its page is then shown nowhere.
    void loadMore();

    // The row's button, as a click on it does.
    void trigger(DuplicateLocationDelegate::Action action, const QModelIndex &index);

signals:
    // After every change of the rows, the error or the loading state.
    void stateChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    static QCoro::Task<void> load(CancellationToken token, QPointer<DuplicateLocationsView> self);
    void showState();

    DuplicateGroupKey m_key;
    QPointer<SearchViewModel> m_search;
    FileActions *m_fileActions;
    bool m_loading = false;
    bool m_more = true;
    std::optional<QString> m_error;
    CancellationSource m_appearance;

    DuplicateLocationsListModel *m_listModel = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_errorLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_moreButton = nullptr;
    QLabel *m_emptyState = nullptr;
};
