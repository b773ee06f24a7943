#pragma once

#include <QMenu>
#include <QPointer>

class SearchViewModel;

// The search field's menu of saved and recent searches, rebuilt from the search model each
// time it opens: the saved searches (newest first), "Save Current Search" while the query
// holds more than white space, and the recent queries with "Clear History", or "No recent
// searches". Every choice is a write into the search model.
class SearchHistoryMenu final : public QMenu {
    Q_OBJECT

public:
    explicit SearchHistoryMenu(SearchViewModel *search, QWidget *parent = nullptr);

    // Lists the model's current saved searches and history; done before every opening.
    void rebuild();

private:
    // Drawn in the menu's text colour, so it reads on a dark menu as on a light one.
    QIcon symbolIcon(const QString &symbol) const;

    QPointer<SearchViewModel> m_search;
};
