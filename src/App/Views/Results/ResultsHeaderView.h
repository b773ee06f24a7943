#pragma once

#include "App/Search/ResultNarrowingFilters.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class SearchFieldView;
class SearchViewModel;
class NarrowingMenuButton;

// The control surface above the result list: the search bar (search field, the indexing
// chip, Clear), the narrowing row (name filter, date and type menus, the grouping toggle,
// the row's Clear link, the refining indicator and the count summary) and, while the query
// has an error, the issue line. It keeps no narrowing of its own: it shows what the list
// gives it and reports the person's choices.
class ResultsHeaderView final : public QWidget {
    Q_OBJECT

public:
    struct Summary {
        QString headline;
        std::optional<QString> detail;
        friend bool operator==(const Summary &, const Summary &) = default;
    };

    // The count summary from the loaded, ungrouped, displayed and total counts.
    static Summary summary(qint64 loaded, qint64 ungrouped, qint64 displayed, qint64 total);
    // The type menu's title for the chosen types.
    static QString typeFilterTitle(const QSet<QString> &types);
    // The types after choosing the entry `type` in the type menu.
    static QSet<QString> toggledTypeFilter(QSet<QString> types, const QString &type);

    explicit ResultsHeaderView(SearchViewModel *search, QWidget *parent = nullptr);

    void setIndexing(bool indexing);
    void setNarrowing(const QString &name, ResultDateFilter date, const QSet<QString> &types);
    void setDisplayedCounts(qint64 displayed, qint64 ungrouped);

    bool narrowingActive() const;
    SearchFieldView *searchField() const { return m_searchField; }
    QMenu *dateMenu() const;
    QMenu *typeMenu() const;

signals:
    void nameFilterEdited(const QString &text);
    void dateFilterChosen(ResultDateFilter filter);
    void typeFilterChosen(const QSet<QString> &types);
    // The search bar's Clear: the list clears the query and the narrowing.
    void searchCleared();
    void searchFieldFocusRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildSearchBar();
    QWidget *buildFilterRow();
    QWidget *buildIssueLine();
    void showSearch();
    void showNarrowing();
    void showSummary();
    void showColors();
    void fillTypeMenu();

    QPointer<SearchViewModel> m_search;
    QString m_name;
    ResultDateFilter m_date = ResultDateFilter::anyTime;
    QSet<QString> m_types;
    qint64 m_displayed = 0;
    qint64 m_ungrouped = 0;

    SearchFieldView *m_searchField = nullptr;
    QWidget *m_chip = nullptr;
    QAbstractButton *m_clear = nullptr;
    QLineEdit *m_nameField = nullptr;
    QToolButton *m_nameClear = nullptr;
    NarrowingMenuButton *m_dateButton = nullptr;
    QActionGroup *m_dateGroup = nullptr;
    NarrowingMenuButton *m_typeButton = nullptr;
    QToolButton *m_groupToggle = nullptr;
    QAbstractButton *m_filterClear = nullptr;
    QWidget *m_refining = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_detail = nullptr;
    QWidget *m_issueLine = nullptr;
    QLabel *m_issueText = nullptr;
};
