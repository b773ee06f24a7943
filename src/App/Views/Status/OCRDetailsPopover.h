#pragma once

#include "App/Views/Status/StatusDetailPopover.h"
#include "Model/IndexHealth.h"

class QLabel;
class QProgressBar;
class QWidget;

// What deep OCR does, how many files still await it and how far it has come in the
// current file; the current file's rows show only while one is being read.
class OCRDetailsPopover final : public StatusDetailPopover {
    Q_OBJECT

public:
    explicit OCRDetailsPopover(QWidget *parent = nullptr);

    void setHealth(const IndexHealth &health);

    static QString awaitingText(qint64 pendingFiles);
    static QString pagesCheckedText(qint64 completedPages, qint64 totalPages);

signals:
    void closeRequested();

private:
    QLabel *m_awaiting = nullptr;
    QWidget *m_progressRows = nullptr;
    QLabel *m_fileName = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_pagesChecked = nullptr;
};
