#pragma once

#include "App/Views/Controls/StyledButton.h"

// "Did you mean S?" as a link without button chrome, the suggestion in semibold italic, at
// the leading edge of a line as wide as the list.
class SpellingSuggestionButton final : public StyledButton {
    Q_OBJECT

public:
    explicit SpellingSuggestionButton(QWidget *parent = nullptr);

    QString suggestion() const { return m_suggestion; }
    void setSuggestion(const QString &suggestion);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont plainFont() const;
    QFont suggestionFont() const;

    QString m_suggestion;
};
