#pragma once

#include <QPointer>
#include <QWidget>

class PlainSymbolButton;
class ProximitySearchPopup;
class QLineEdit;
class QToolButton;
class SearchHistoryMenu;
class SearchModeButton;
class SearchModeMenu;
class SearchViewModel;

// The one place where a person types a query: a rounded row with the menu of saved and
// recent searches, the query field, the button that opens the proximity form (Boolean mode
// only) and the menu of search modes.
//
// It holds no search logic. Every edit sets the model's query, whose debounce decides when
// the search runs; Return asks for the search at once. The field follows the model's query
// but takes it over only when it differs from its own text, so the cursor stays where the
// person is typing.
//
// Whether the query field has the keyboard focus is the window's to know and to set, in
// both directions (searchFieldFocused).
class SearchFieldView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool searchFieldFocused READ searchFieldFocused WRITE setSearchFieldFocused NOTIFY
                   searchFieldFocusedChanged)
    Q_PROPERTY(bool showsProximity READ showsProximity WRITE setShowsProximity NOTIFY showsProximityChanged)

public:
    static constexpr int rowHeight = 40;

    // The model belongs to the window and outlives the field.
    explicit SearchFieldView(SearchViewModel *search, QWidget *parent = nullptr);

    bool searchFieldFocused() const;
    // True moves the keyboard focus into the query field; false takes it out.
    void setSearchFieldFocused(bool focused);
    // Whether the proximity form is open; it can open only in Boolean mode.
    bool showsProximity() const { return m_showsProximity; }
    void setShowsProximity(bool shows);

    QLineEdit *queryField() const { return m_query; }
    QToolButton *historyButton() const { return m_historyButton; }
    SearchHistoryMenu *historyMenu() const { return m_historyMenu; }
    QWidget *divider() const { return m_divider; }
    PlainSymbolButton *proximityButton() const { return m_proximityButton; }
    ProximitySearchPopup *proximityForm() const { return m_proximityForm; }
    SearchModeButton *modeButton() const { return m_modeButton; }
    SearchModeMenu *modeMenu() const { return m_modeMenu; }

signals:
    void searchFieldFocusedChanged(bool focused);
    void showsProximityChanged(bool shows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showQuery();
    void showMode();
    void showColors();
    void searchNearby(const QString &query);

    QPointer<SearchViewModel> m_search;
    bool m_showsProximity = false;
    bool m_reportedFocus = false;

    QToolButton *m_historyButton;
    SearchHistoryMenu *m_historyMenu;
    QLineEdit *m_query;
    QWidget *m_divider;
    PlainSymbolButton *m_proximityButton;
    ProximitySearchPopup *m_proximityForm;
    SearchModeButton *m_modeButton;
    SearchModeMenu *m_modeMenu;
};
