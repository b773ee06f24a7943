#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class SearchViewModel;

// The line under the result table while a further page loads ("Loading more…") or after
// one failed (the error and "Try again"); hidden otherwise. Follows the search model.
class ResultsPagingStatus final : public QWidget {
    Q_OBJECT

public:
    explicit ResultsPagingStatus(SearchViewModel *search, QWidget *parent = nullptr);

    // Whether the line has something to show now.
    bool hasContent() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void showState();

    QPointer<SearchViewModel> m_search;
    QWidget *m_loading;
    QProgressBar *m_spinner;
    QLabel *m_loadingLabel;
    QWidget *m_failure;
    QLabel *m_errorLabel;
    QPushButton *m_retry;
};
