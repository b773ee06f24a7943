/*
 * Refills a QMenu from the model whenever it is about to show. Each action's lambda captures its
 * saved entry or query by value and writes back through the guarded model pointer, so it does
 * nothing once the model is gone.
 */
#include "App/Views/Search/SearchHistoryMenu.h"

#include "App/Search/SearchViewModel.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Search/SearchModeLabels.h"

namespace {

// A menu reads "&" as the mark of a shortcut letter; a query or name shows as typed.
QString menuText(QString text)
{
    // For example "Tom & Jerry" becomes "Tom && Jerry", which the menu shows with one ampersand
    // and no shortcut letter.
    return text.replace(u'&', QStringLiteral("&&"));
}

}

SearchHistoryMenu::SearchHistoryMenu(SearchViewModel *search, QWidget *parent)
    : QMenu(parent)
    , m_search(search)
{
    setObjectName(QStringLiteral("searchHistoryMenu.menu"));
    connect(this, &QMenu::aboutToShow, this, &SearchHistoryMenu::rebuild);
    // Built once here too, so the menu has items before it first opens.
    rebuild();
}

QIcon SearchHistoryMenu::symbolIcon(const QString &symbol) const
{
    return SymbolIcon::tinted(symbol, palette().color(QPalette::Text), devicePixelRatioF());
}

// Starts from an empty menu each time. With no model it stays empty.
void SearchHistoryMenu::rebuild()
{
    clear();
    if (!m_search)
        return;

    const QList<SavedSearch> saved = m_search->savedSearches();
    if (!saved.isEmpty()) {
        addSection(QStringLiteral("Saved Searches"))->setObjectName(QStringLiteral("savedSearchesHeading"));
        for (const SavedSearch &entry : saved) {
            const QString symbol = SearchModeLabels::symbol(entry.mode);
            QAction *action = addAction(symbolIcon(symbol), menuText(entry.name));
            action->setObjectName(QStringLiteral("savedSearch"));
            action->setProperty("symbol", symbol);
            // The entry is captured by copy, so the action applies the search as listed when the
            // menu opened.
            connect(action, &QAction::triggered, this, [this, entry] {
                if (m_search)
                    m_search->applySavedSearch(entry);
            });
        }
        addSeparator();
    }

    // trimmed() keeps "Save Current Search" away from a query of spaces only.
    if (!m_search->query().trimmed().isEmpty()) {
        QAction *save = addAction(symbolIcon(QStringLiteral("bookmark")), QStringLiteral("Save Current Search"));
        save->setObjectName(QStringLiteral("saveCurrentSearch"));
        connect(save, &QAction::triggered, this, [this] {
            if (m_search)
                m_search->saveCurrentSearch();
        });
        addSeparator();
    }

    const QStringList history = m_search->searchHistory();
    // The return skips both the Recent section and "Clear History".
    if (history.isEmpty()) {
        QAction *none = addAction(QStringLiteral("No recent searches"));
        none->setObjectName(QStringLiteral("noRecentSearches"));
        none->setEnabled(false);
        return;
    }
    addSection(QStringLiteral("Recent"))->setObjectName(QStringLiteral("recentHeading"));
    for (const QString &query : history) {
        QAction *action = addAction(menuText(query));
        action->setObjectName(QStringLiteral("recentSearch"));
        // A recent item sets only the query text; the mode stays as it is, unlike a saved search.
        connect(action, &QAction::triggered, this, [this, query] {
            if (m_search)
                m_search->setQuery(query);
        });
    }
    addSeparator();
    QAction *clear = addAction(QStringLiteral("Clear History"));
    clear->setObjectName(QStringLiteral("clearHistory"));
    connect(clear, &QAction::triggered, this, [this] {
        if (m_search)
            m_search->clearSearchHistory();
    });
}
