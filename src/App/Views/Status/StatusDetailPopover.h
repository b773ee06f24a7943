#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// The frame of the status strip's detail popovers: a popup 440 wide whose rows stack with
// 12 between them inside an inset of 18, texts wrapping onto as many lines as they need.
// It shows itself above the control it explains, and says when it went away, whether its
// own button closed it or a click outside dismissed it; a withdrawal is not a dismissal.
class StatusDetailPopover : public QFrame {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 440;
    static constexpr int inset = 18;

    // Opens above anchor (below it when there is no room above), its left edges aligned
    // within the screen.
    void showBeside(QWidget *anchor);
    // Hides it without a dismissal: its control went away for a while, and the popover is to
    // come back with it.
    void withdraw();

signals:
    void dismissed();

protected:
    explicit StatusDetailPopover(QWidget *parent);

    QVBoxLayout *rows() const { return m_rows; }
    // The width the rows have inside the inset and the frame.
    int contentWidth() const { return popoverWidth - 2 * inset - 2 * frameWidth(); }
    QLabel *headline(const QString &text);
    // A wrapping text in the callout size, secondary when `secondary`.
    QLabel *wrappingText(const QString &text, bool callout, bool secondary);

    // As high as the rows need at the popover's width.
    void fitHeight();

    void hideEvent(QHideEvent *event) override;

private:
    QVBoxLayout *m_rows = nullptr;
    bool m_withdrawing = false;
};
