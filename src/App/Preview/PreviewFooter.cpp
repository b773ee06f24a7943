/*
 * Builds the preview footer from three groups that share one PreviewControlActions set: the find
 * controls, the match navigation buttons and the zoom controls. Actions, and Return in the find
 * field, go through ensureFindQueryAndNavigate and stepZoom into the pane model and the footer's
 * own zoom level. The groups sit either on one row or, when the contents width is below the
 * one-row width, with find on the first row and navigation and zoom on a second. chooseArrangement
 * reconsiders this on every resize and layout request. m_hasResult gates the find field and the
 * find actions.
 */
#include "App/Preview/PreviewFooter.h"

#include "App/Preview/PreviewControlActions.h"
#include "App/Preview/PreviewFindControls.h"
#include "App/Preview/PreviewNavigationButtons.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewZoom.h"
#include "App/Preview/PreviewZoomControls.h"
#include "App/VeltoraColors.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr int wideSpacing = 8;
constexpr int narrowSpacing = 6;

// The style's horizontal spacing, used both between navigation and zoom in the narrow arrangement
// and in minimumSizeHint, so the two agree.
int defaultSpacing(const QWidget *widget)
{
    return widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
}

void empty(QBoxLayout *layout)
{
    // Deleting an item leaves its widget, so the groups stay for the other arrangement.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
}

}

PreviewFooter::PreviewFooter(PreviewPaneModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(new PreviewControlActions(this))
    , m_find(new PreviewFindControls(model, this))
    , m_navigation(new PreviewNavigationButtons(*m_actions, this))
    , m_zoom(new PreviewZoomControls(*m_actions, this))
    , m_stack(new QVBoxLayout(this))
    , m_firstRow(new QHBoxLayout)
    , m_secondRow(new QHBoxLayout)
{
    setObjectName(QStringLiteral("previewFooter"));
    // Fixed vertically, so the footer takes the height of whichever arrangement it holds.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_stack->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    m_stack->setSpacing(narrowSpacing);
    m_stack->addLayout(m_firstRow);
    m_stack->addLayout(m_secondRow);
    // Starts wide; the first resize or layout request checks this against the real width.
    arrange(true);

    addActions(m_actions->all());
    connect(m_actions->findInPreview(), &QAction::triggered, this, &PreviewFooter::focusFindField);
    connect(m_actions->previousMatch(), &QAction::triggered, this,
            [this] { ensureFindQueryAndNavigate(PreviewNavigationAction::previous); });
    connect(m_actions->nextMatch(), &QAction::triggered, this,
            [this] { ensureFindQueryAndNavigate(PreviewNavigationAction::next); });
    connect(m_actions->firstMatch(), &QAction::triggered, this,
            [this] { ensureFindQueryAndNavigate(PreviewNavigationAction::restart); });
    connect(m_actions->zoomIn(), &QAction::triggered, this, [this] { stepZoom(zoomStep); });
    connect(m_actions->zoomOut(), &QAction::triggered, this, [this] { stepZoom(-zoomStep); });
    connect(m_find, &PreviewFindControls::submitted, this,
            [this] { ensureFindQueryAndNavigate(PreviewNavigationAction::next); });

    showHasResult();
    // The zoom group and the action states are set directly here because setZoomLevel returns
    // early when the level is unchanged.
    m_zoom->setZoomLevel(m_zoomLevel);
    updateZoomActions();
}

void PreviewFooter::setHasResult(bool hasResult)
{
    if (hasResult == m_hasResult)
        return;
    m_hasResult = hasResult;
    showHasResult();
}

void PreviewFooter::showHasResult()
{
    m_find->findField()->setEnabled(m_hasResult);
    for (QAction *action : {m_actions->findInPreview(), m_actions->previousMatch(), m_actions->nextMatch(),
                            m_actions->firstMatch()})
        action->setEnabled(m_hasResult);
}

void PreviewFooter::setSearchQuery(const QString &searchQuery)
{
    m_searchQuery = searchQuery;
}

void PreviewFooter::setZoomLevel(double zoomLevel)
{
    // Two levels that are not numbers are the same level.
    if (zoomLevel == m_zoomLevel || (std::isnan(zoomLevel) && std::isnan(m_zoomLevel)))
        return;
    m_zoomLevel = zoomLevel;
    m_zoom->setZoomLevel(zoomLevel);
    updateZoomActions();
    emit zoomLevelChanged(zoomLevel);
}

void PreviewFooter::stepZoom(double step)
{
    // The sum goes through PreviewZoom::clamp, and setZoomLevel drops a result equal to the
    // current level, so a step that changes nothing emits no zoomLevelChanged.
    setZoomLevel(PreviewZoom::clamp(m_zoomLevel + step));
}

void PreviewFooter::updateZoomActions()
{
    // A level that is not a number compares false both ways: both steps lead back to 100 %.
    m_actions->zoomOut()->setEnabled(!(m_zoomLevel <= PreviewZoom::minimumLevel));
    m_actions->zoomIn()->setEnabled(!(m_zoomLevel >= PreviewZoom::maximumLevel));
}

void PreviewFooter::ensureFindQueryAndNavigate(PreviewNavigationAction action)
{
    if (!m_hasResult || !m_model)
        return;
    // A blank find query is first filled from the main search query, so navigating right after a
    // search looks for its words.
    if (m_model->findQueryIsBlank())
        m_model->syncFindQuery(m_searchQuery, false);
    // A query that is still blank leaves nothing to look for, so focus goes to the field for the
    // user to type one.
    if (m_model->findQueryIsBlank()) {
        m_find->findField()->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    m_model->navigate(action);
}

void PreviewFooter::focusFindField()
{
    if (!m_hasResult)
        return;
    if (m_model && m_model->findQueryIsBlank())
        m_model->syncFindQuery(m_searchQuery, false);
    m_find->findField()->setFocus(Qt::ShortcutFocusReason);
    // Selecting all lets typing replace the current query at once.
    m_find->findField()->selectAll();
}

int PreviewFooter::wideRowWidth() const
{
    // The one-row width: the groups' preferred widths plus the two wide gaps between them.
    return m_find->sizeHint().width() + wideSpacing + m_navigation->sizeHint().width() + wideSpacing
           + m_zoom->sizeHint().width();
}

QSize PreviewFooter::minimumSizeHint() const
{
    // The narrow arrangement's: a pane too narrow for the one row is never held wider by it.
    const int secondRow =
        m_navigation->minimumSizeHint().width() + defaultSpacing(this) + m_zoom->minimumSizeHint().width();
    const int width = std::max(m_find->minimumSizeHint().width(), secondRow) + 2 * horizontalPadding;
    return QSize(width, QWidget::minimumSizeHint().height());
}

void PreviewFooter::chooseArrangement()
{
    // For example, a 400-pixel contents width leaves 380 after padding; if find, navigation and
    // zoom prefer 260, 60 and 90 pixels, the row needs 260 + 8 + 60 + 8 + 90 = 426, so the narrow
    // arrangement is chosen.
    const bool wide = contentsRect().width() - 2 * horizontalPadding >= wideRowWidth();
    // Rearranging only on a change avoids emptying and refilling the rows on every resize.
    if (wide != m_wide)
        arrange(wide);
}

void PreviewFooter::arrange(bool wide)
{
    m_wide = wide;
    // Both rows are emptied first, so each group sits in exactly one row whichever arrangement is
    // built.
    empty(m_firstRow);
    empty(m_secondRow);
    if (wide) {
        m_firstRow->setSpacing(wideSpacing);
        m_firstRow->addWidget(m_find, 1, Qt::AlignVCenter);
        m_firstRow->addWidget(m_navigation, 0, Qt::AlignVCenter);
        m_firstRow->addWidget(m_zoom, 0, Qt::AlignVCenter);
    } else {
        // Alone on its row, the find group needs no spacing.
        m_firstRow->setSpacing(0);
        m_firstRow->addWidget(m_find, 1, Qt::AlignVCenter);
        m_secondRow->setSpacing(defaultSpacing(this));
        m_secondRow->addWidget(m_navigation, 0, Qt::AlignVCenter);
        // The stretch pushes navigation to the left edge and zoom to the right.
        m_secondRow->addStretch(1);
        m_secondRow->addWidget(m_zoom, 0, Qt::AlignVCenter);
    }
    // Invalidating the stack and calling updateGeometry let the parent pick up the new height of
    // one or two rows.
    m_stack->invalidate();
    updateGeometry();
}

bool PreviewFooter::event(QEvent *event)
{
    // A group's preferred width changes with its content (the clear button, the match label),
    // and with it whether the one row fits.
    if (event->type() == QEvent::LayoutRequest)
        chooseArrangement();
    return QWidget::event(event);
}

void PreviewFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseArrangement();
}

void PreviewFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VeltoraColors::footerBackground.resolved(palette()));
}
