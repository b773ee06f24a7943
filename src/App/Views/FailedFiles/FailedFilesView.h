#pragma once

#include "App/Views/FailedFiles/FailedFileDelegate.h"
#include "App/Views/FailedFiles/FailedFileItem.h"

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>

#include <memory>

class FailedFilesListModel;
class FailedFilesViewModel;
class FileActions;
class QLabel;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QWidget;

// The sheet in which a person reviews the files whose extraction failed, retries them, sets
// them aside and brings them back. It shows one model's state and starts its operations,
// each in a task of its own that holds the model, so closing the sheet never stops a
// retry and a retry never resumes into a closed sheet.
class FailedFilesView final : public QDialog {
    Q_OBJECT

public:
    // Loads the model once, at once. `fileActions` defaults to the desktop's.
    FailedFilesView(std::shared_ptr<FailedFilesViewModel> model, QWidget *parent = nullptr,
                    FileActions *fileActions = nullptr);
    ~FailedFilesView() override;

    bool isLoading() const { return m_loading; }
    FailedFilesSection section() const { return m_section; }
    void setSection(FailedFilesSection section);
    QListView *list() const { return m_list; }
    FailedFilesListModel *listModel() const { return m_listModel; }

    // The row's button, as a click on it does.
    void trigger(FailedFileDelegate::Action action, const QModelIndex &index);

    QSize sizeHint() const override { return {640, 520}; }

protected:
    void changeEvent(QEvent *event) override;

private:
    static QCoro::Task<void> loadOnce(QPointer<FailedFilesView> view, std::shared_ptr<FailedFilesViewModel> model);
    void showState();
    void showLog();
    void triggerOnCurrentRow(FailedFileDelegate::Action action);

    std::shared_ptr<FailedFilesViewModel> m_model;
    FileActions *m_fileActions;
    bool m_loading = true;
    FailedFilesSection m_section = FailedFilesSection::failed;

    QLabel *m_warningSymbol = nullptr;
    QToolButton *m_failedSegment = nullptr;
    QToolButton *m_ignoredSegment = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_loadingPage = nullptr;
    QListView *m_list = nullptr;
    FailedFilesListModel *m_listModel = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptySymbol = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyDetail = nullptr;
    QWidget *m_logSection = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_retryAll = nullptr;
    QPushButton *m_ignoreAll = nullptr;
    QWidget *m_retrying = nullptr;
    QTimer *m_spinner = nullptr;
};
