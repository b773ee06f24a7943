#pragma once

#include <QTimer>
#include <QWidget>

class ActivitySpinner;
class QLabel;

// What a main window shows while the index opens: an indeterminate progress indicator
// labelled "Opening Marovi’s index…", centred. The indicator turns only while the view is
// shown, so a window that has moved on to its content spends nothing on it.
class LoadingView final : public QWidget {
    Q_OBJECT

public:
    static const QString message;
    static constexpr int margin = 50;

    explicit LoadingView(QWidget *parent = nullptr);

    const ActivitySpinner *spinner() const { return m_spinner; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ActivitySpinner *m_spinner;
    QLabel *m_label;
    QTimer m_turn;
};
