/*
 * Builds the line shown under the result table while a further page loads or after one has failed,
 * and keeps it in step with the search model. The constructor makes two rows, a loading row with
 * an indeterminate bar and a caption and a failure row with the error text and a retry button, and
 * stacks them in one vertical layout. It then wires the model's loading, error and searching
 * signals to showState. showState is the one place that picks which row shows, what the error
 * says, whether retry works and whether the widget is visible; hasContent answers the same
 * question without changing anything.
 */
#include "App/Views/Results/ResultsPagingStatus.h"

#include "App/Search/SearchViewModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int margin = 6;
constexpr qreal captionPointSize = 10;

}

ResultsPagingStatus::ResultsPagingStatus(SearchViewModel *search, QWidget *parent)
    : QWidget(parent)
    , m_search(search)
    , m_loading(new QWidget(this))
    , m_spinner(new QProgressBar(m_loading))
    , m_loadingLabel(new QLabel(QStringLiteral("Loading more…"), m_loading))
    , m_failure(new QWidget(this))
    , m_errorLabel(new QLabel(m_failure))
    , m_retry(new QPushButton(QStringLiteral("Try again"), m_failure))
{
    setObjectName(QStringLiteral("paginationStatus"));
    const QFont caption = ControlFonts::systemFont(font(), captionPointSize);

    m_loading->setObjectName(QStringLiteral("paginationStatus.loading"));
    // A range of 0 to 0 makes QProgressBar draw a busy indicator with no value.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 6);
    m_spinner->setAccessibleName(QStringLiteral("Loading more…"));
    m_loadingLabel->setFont(caption);
    auto *loading = new QHBoxLayout(m_loading);
    loading->setContentsMargins(margin, margin, margin, margin);
    loading->setSpacing(7);
    loading->addStretch();
    loading->addWidget(m_spinner, 0, Qt::AlignVCenter);
    loading->addWidget(m_loadingLabel, 0, Qt::AlignVCenter);
    loading->addStretch();

    m_failure->setObjectName(QStringLiteral("paginationStatus.failure"));
    m_errorLabel->setObjectName(QStringLiteral("paginationStatus.error"));
    m_errorLabel->setFont(caption);
    // Plain text, so an error message containing angle brackets is shown as written rather than
    // read as rich text.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_retry->setObjectName(QStringLiteral("paginationStatus.retry"));
    m_retry->setFont(caption);
    m_retry->setAccessibleName(QStringLiteral("Try loading more results again"));
    auto *failure = new QHBoxLayout(m_failure);
    failure->setContentsMargins(margin, margin, margin, margin);
    failure->setSpacing(10);
    failure->addStretch();
    failure->addWidget(m_errorLabel, 0, Qt::AlignVCenter);
    failure->addWidget(m_retry, 0, Qt::AlignVCenter);
    failure->addStretch();

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_loading);
    stack->addWidget(m_failure);

    // With no model nothing is connected; showState then hides the whole line and disables retry,
    // since each of its checks starts with m_search.
    if (search) {
        // Retry asks the model for the next page again; the model's loading signal then brings
        // showState back to swap the failure row for the loading row.
        connect(m_retry, &QPushButton::clicked, search, &SearchViewModel::loadMoreResults);
        connect(search, &SearchViewModel::isLoadingMoreChanged, this, &ResultsPagingStatus::showState);
        connect(search, &SearchViewModel::loadMoreErrorChanged, this, &ResultsPagingStatus::showState);
        connect(search, &SearchViewModel::isSearchingChanged, this, &ResultsPagingStatus::showState);
    }
    // Run once so the line matches the model's state before any signal arrives.
    showState();
}

bool ResultsPagingStatus::hasContent() const
{
    // Same rule as the widget's visibility in showState: something is loading, or a load error is
    // set.
    return m_search && (m_search->isLoadingMore() || m_search->loadMoreError());
}

void ResultsPagingStatus::showState()
{
    const bool loading = m_search && m_search->isLoadingMore();
    // Loading wins over an error still set: while a page loads after a failed one, only the
    // loading row shows.
    const bool failed = !loading && m_search && m_search->loadMoreError();
    m_loading->setVisible(loading);
    m_failure->setVisible(failed);
    // The label is only written on failure; while hidden it keeps its last text.
    if (failed)
        m_errorLabel->setText(*m_search->loadMoreError());
    // Retry stays disabled while a search runs, and when there is no model.
    m_retry->setEnabled(m_search && !m_search->isSearching());
    setVisible(loading || failed);
    // The secondary text colour is resolved against the current palette and applied to both
    // captions on every state change.
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, VeltoraColors::textSecondary.resolved(palette()));
    m_loadingLabel->setPalette(secondary);
    m_errorLabel->setPalette(secondary);
}

void ResultsPagingStatus::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // On a palette change the secondary colour is resolved again, starting from the loading
    // label's palette, and given to both labels.
    if (event->type() == QEvent::PaletteChange) {
        QPalette secondary = m_loadingLabel->palette();
        secondary.setColor(QPalette::WindowText, VeltoraColors::textSecondary.resolved(palette()));
        m_loadingLabel->setPalette(secondary);
        m_errorLabel->setPalette(secondary);
    }
}
