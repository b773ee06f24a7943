#include "App/Views/Search/SearchModeMenu.h"

#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Search/SearchModeLabels.h"

#include <QEvent>

// Adds one action per entry of allSearchModes and keeps each symbol name as a property, so the
// icons can be re-tinted later without knowing the mode.
SearchModeMenu::SearchModeMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("searchModeMenu.menu"));
    for (SearchMode mode : allSearchModes) {
        QAction *action = addAction(SearchModeLabels::title(mode));
        action->setObjectName(QStringLiteral("searchMode.") + toString(mode));
        action->setProperty("symbol", SearchModeLabels::symbol(mode));
        connect(action, &QAction::triggered, this, [this, mode] { emit modeChosen(mode); });
    }
    showSymbols();
}

// Tints every action's icon in the menu's text colour. It reruns on PaletteChange so icons stay
// legible in light and dark palettes.
void SearchModeMenu::showSymbols()
{
    for (QAction *action : actions()) {
        action->setIcon(SymbolIcon::tinted(action->property("symbol").toString(), palette().color(QPalette::Text),
                                           devicePixelRatioF()));
    }
}

void SearchModeMenu::changeEvent(QEvent *event)
{
    QMenu::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showSymbols();
}
