#pragma once

#include <QTimer>
#include <QWidget>

class ActivitySpinner;
class QLabel;

// A spinner with its title below, centred in all the room it is given: what a formatted
// preview shows while its page is being made and it has no text to show meanwhile. The
// spinner turns only while the view is shown.
class PreviewPreparingView final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewPreparingView(const QString &title, QWidget *parent = nullptr);

    QString title() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ActivitySpinner *m_spinner;
    QLabel *m_title;
    QTimer m_turn;
};
