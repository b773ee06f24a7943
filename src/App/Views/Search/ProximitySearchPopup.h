#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSpinBox;
class SettingsPrimaryButton;

// The small form that writes a proximity query for people who do not know the NEAR
// syntax: two words or phrases and a distance in words. It is a popup under the search
// field's proximity button; a click elsewhere or Escape dismisses it. What was typed stays
// for the next opening. "Search nearby" (or Return) is offered only when both fields hold
// a letter or digit, and hands the built query to the field.
class ProximitySearchPopup final : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 320;
    static constexpr int initialDistance = 15;

    explicit ProximitySearchPopup(QWidget *parent);

    // Opens under anchor, kept on anchor's screen. A click on anchor while the form is open
    // only closes it, so the button that opens the form also closes it.
    void popUp(QWidget *anchor);

    QString left() const;
    QString right() const;
    int distance() const;
    // The query "Search nearby" would search now.
    QString query() const;
    bool canSearch() const;

    QLineEdit *leftField() const { return m_left; }
    QLineEdit *rightField() const { return m_right; }
    QSpinBox *distanceBox() const { return m_distance; }
    SettingsPrimaryButton *searchButton() const;

signals:
    // "Search nearby" was chosen; the form has closed.
    void searchRequested(const QString &query);
    // The form closed, by any way.
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void submit();
    void showEnabled();
    void showColors();

    QPointer<QWidget> m_anchor;
    QLabel *m_title;
    QLineEdit *m_left;
    QLineEdit *m_right;
    QSpinBox *m_distance;
    QLabel *m_note;
    SettingsPrimaryButton *m_search;
};
