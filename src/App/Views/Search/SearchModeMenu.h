#pragma once

#include "Model/SearchMode.h"

#include <QMenu>

// The search field's menu of search modes: "Boolean", then "AI". The items carry no check
// mark; the current mode shows in the button's label alone.
class SearchModeMenu final : public QMenu {
    Q_OBJECT

public:
    explicit SearchModeMenu(QWidget *parent = nullptr);

signals:
    void modeChosen(SearchMode mode);

protected:
    void changeEvent(QEvent *event) override;

private:
    void showSymbols();
};
