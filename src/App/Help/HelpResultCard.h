#pragma once

#include "App/Views/Controls/StyledButton.h"

class LineLimitedLabel;

// A topic found by the help search: a card, pressed as a whole, with the topic's symbol and
// title over the excerpt that shows where the query was found (at most three lines).
class HelpResultCard final : public StyledButton {
    Q_OBJECT

public:
    HelpResultCard(const QString &title, const QString &symbolName, const QString &excerpt, QWidget *parent = nullptr);

    QString excerpt() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineLimitedLabel *m_excerpt;
};
