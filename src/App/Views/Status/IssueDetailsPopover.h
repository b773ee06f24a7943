#pragma once

#include "App/Views/Status/StatusDetailPopover.h"

class QLabel;
class QPushButton;
class QScrollArea;

// The last indexing error in full, in a scroll area at most 160 high so a long one never
// pushes the buttons away, with buttons to copy it, to open the debug console (when the
// window offers one) and to close.
class IssueDetailsPopover final : public StatusDetailPopover {
    Q_OBJECT

public:
    static constexpr int errorAreaMaximumHeight = 160;

    explicit IssueDetailsPopover(QWidget *parent = nullptr);

    // The error shown, verbatim.
    void setError(const QString &error);
    QString error() const { return m_error; }
    void setConsoleAvailable(bool available);

signals:
    void closeRequested();
    void showConsoleRequested();

private:
    // Puts the error on the clipboard as plain text and nothing else.
    void copyError() const;

    QString m_error;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_errorArea = nullptr;
    QPushButton *m_showConsole = nullptr;
};
