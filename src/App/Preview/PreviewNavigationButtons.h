#pragma once

#include <QWidget>

class PreviewControlActions;
class PreviewFooterButton;

// The footer's three match buttons, previous, next and first, each the symbol of its action
// at its natural width, enabled while the action is.
class PreviewNavigationButtons final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewNavigationButtons(const PreviewControlActions &actions, QWidget *parent = nullptr);

    PreviewFooterButton *previousButton() const { return m_previous; }
    PreviewFooterButton *nextButton() const { return m_next; }
    PreviewFooterButton *firstButton() const { return m_first; }

private:
    PreviewFooterButton *m_previous;
    PreviewFooterButton *m_next;
    PreviewFooterButton *m_first;
};
