#pragma once

#include "Model/SearchMode.h"

#include <QToolButton>

// The label of the search field's mode menu: the current mode's symbol and title and a
// small chevron, on a rounded control background. It opens its menu on a click, Space or
// Return.
class SearchModeButton final : public QToolButton {
    Q_OBJECT

public:
    explicit SearchModeButton(QWidget *parent = nullptr);

    SearchMode mode() const { return m_mode; }
    void setMode(SearchMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;

    SearchMode m_mode = SearchMode::boolean;
};
