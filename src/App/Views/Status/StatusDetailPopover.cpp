/*
 * Implements the shared popup frame. The constructor fixes the width and the row layout. headline
 * and wrappingText create labels parented to the frame, which subclasses then add to rows().
 * showBeside fits the height before placing the frame next to its anchor. hideEvent emits
 * dismissed on every hide except one made through withdraw.
 */
#include "App/Views/Status/StatusDetailPopover.h"

#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/VeltoraColors.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScreen>
#include <QVBoxLayout>

StatusDetailPopover::StatusDetailPopover(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(popoverWidth);
    setFont(ControlFonts::systemFont(font(), 13));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(inset, inset, inset, inset);
    m_rows->setSpacing(12);
}

QLabel *StatusDetailPopover::headline(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setFont(ControlFonts::systemFont(font(), 13, QFont::Bold));
    label->setWordWrap(true);
    AdaptiveTextColor::attach(label, VeltoraColors::textPrimary);
    ViewAccessibility::markHeading(label);
    return label;
}

QLabel *StatusDetailPopover::wrappingText(const QString &text, bool callout, bool secondary)
{
    auto *label = new QLabel(text, this);
    // Plain text keeps error messages and file names from being read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A fixed width gives the word wrap a definite width. The layout's height-for-width, which
    // fitHeight relies on, is computed from that width.
    label->setFixedWidth(contentWidth());
    label->setFont(ControlFonts::systemFont(font(), callout ? 12 : 13));
    AdaptiveTextColor::attach(label, secondary ? VeltoraColors::textSecondary : VeltoraColors::textPrimary);
    return label;
}

void StatusDetailPopover::showBeside(QWidget *anchor)
{
    fitHeight();
    const QPoint anchorTop = anchor->mapToGlobal(QPoint(0, 0));
    // The popover's bottom edge sits 4 above the anchor's top. This uses the current height, which
    // is why fitHeight runs first.
    QPoint position(anchorTop.x(), anchorTop.y() - height() - 4);
    const QScreen *screen = anchor->screen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        if (position.y() < available.top())
            position.setY(anchorTop.y() + anchor->height() + 4);
        // The std::max keeps the clamp's upper bound at or above its lower bound when the screen
        // is narrower than 440. In that case the popover aligns with the screen's left edge.
        position.setX(std::clamp(position.x(), available.left(), std::max(available.left(), available.right() - width())));
    }
    move(position);
    show();
}

void StatusDetailPopover::fitHeight()
{
    // Drops the layout's cached hints, so text or visibility changes made since the last fit are
    // measured.
    m_rows->invalidate();
    // Wrapping labels make the layout report height-for-width, and it is measured at the full
    // popover width; otherwise the plain size hint is used.
    const int height = m_rows->hasHeightForWidth() ? m_rows->totalHeightForWidth(popoverWidth)
                                                   : m_rows->totalSizeHint().height();
    setFixedHeight(height);
}

void StatusDetailPopover::withdraw()
{
    // hideEvent runs inside hide, so it sees the flag as true. The rollback resets the flag when
    // withdraw returns, so later hides count as dismissals again.
    const QScopedValueRollback withdrawing(m_withdrawing, true);
    hide();
}

void StatusDetailPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (!m_withdrawing)
        emit dismissed();
}
