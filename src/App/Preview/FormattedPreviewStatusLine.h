#pragma once

#include <QTimer>
#include <QWidget>

class ActivitySpinner;
class QLabel;

// The one line above a formatted preview's extracted text: a small turning spinner and
// "Preparing formatted preview…" while the page is being made, or, once none can be made,
// the information symbol and "Formatted preview unavailable. Showing extracted text." with
// the reason as its tooltip. Caption type, secondary colour.
class FormattedPreviewStatusLine final : public QWidget {
    Q_OBJECT

public:
    static const QString preparingText;
    static const QString unavailableText;

    explicit FormattedPreviewStatusLine(QWidget *parent = nullptr);

    void showPreparing();
    // reason: the error's sentence, shown as the tooltip.
    void showUnavailable(const QString &reason);
    // The information symbol and a sentence of its own in place of the line's usual words.
    void showNotice(const QString &sentence);

    bool isPreparing() const { return m_preparing; }
    QString text() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showSymbol();
    void updateTurning();

    ActivitySpinner *m_spinner;
    QLabel *m_symbol;
    QLabel *m_label;
    QTimer m_turn;
    bool m_preparing = true;
};
