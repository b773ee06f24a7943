#pragma once

#include <QObject>
#include <QPointer>

class SearchViewModel;

// Asks the search model for the next page when the result list reaches its end, at most
// once per number of loaded results: the list may report its end as often as it likes
// (every scroll step, every change of its rows) without asking twice for the same page.
// The count starts again on a new query, a change of mode, a failed page, fewer results
// than it holds, and when the window changes the narrowing (reset()).
class AutomaticLoadMore final : public QObject {
    Q_OBJECT

public:
    explicit AutomaticLoadMore(SearchViewModel *search, QObject *parent = nullptr);

    // Loads the next page unless everything is loaded, the last page failed, a page or a
    // search is running, or this number of results has asked already.
    void triggerIfNeeded();
    void reset() { m_lastTriggerCount = 0; }
    qint64 lastTriggerCount() const { return m_lastTriggerCount; }

private:
    QPointer<SearchViewModel> m_search;
    qint64 m_lastTriggerCount = 0;
};
