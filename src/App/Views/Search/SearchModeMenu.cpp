#include "App/Views/Search/SearchModeMenu.h"

#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Search/SearchModeLabels.h"

SearchModeMenu::SearchModeMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("searchModeMenu.menu"));
    for (SearchMode mode : allSearchModes) {
        QAction *action = addAction(SymbolIcon::icon(SearchModeLabels::symbol(mode)), SearchModeLabels::title(mode));
        action->setObjectName(QStringLiteral("searchMode.") + toString(mode));
        connect(action, &QAction::triggered, this, [this, mode] { emit modeChosen(mode); });
    }
}
