/*
 * Paints each duplicate location as a list row: the wrapped name, the wrapped path in a smaller
 * font, then a strip of push buttons for the actions, with a divider along the bottom. sizeHint,
 * buttonRects and paint each lay the two texts out again with the same width, padding and gaps, so
 * the row height, the painted buttons and their hit rectangles agree. Mouse events go to m_buttons
 * together with the current button rectangles; a click emits actionTriggered with the action and a
 * persistent index. A tooltip over a button shows its title and shortcut.
 */
#include "App/Views/Duplicates/DuplicateLocationDelegate.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Duplicates/DuplicateLocationsListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 6;
constexpr int lineGap = 5;
constexpr int buttonSpacing = 6;

QFont nameFont(const QFont &base)
{
    return ControlFonts::systemFont(base, 13, QFont::Medium);
}

QFont pathFont(const QFont &base)
{
    return ControlFonts::systemFont(base, 10, QFont::Normal);
}

// Inside an item view the row spans the viewport's width, not necessarily option.rect's, so text
// wraps to the visible width.
int rowWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

const QStyle *style(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// A text broken into lines of `width`, at word boundaries where it has them (a path mostly
// has none), laid out from the top left of its box.
class WrappedText {
public:
    WrappedText(const QString &text, const QFont &font, int width)
        : m_layout(text, font)
    {
        // Breaks at spaces where possible, otherwise anywhere, so a long path token still wraps
        // instead of running past the row.
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(wrapping);
        m_layout.beginLayout();
        qreal y = 0;
        // Every line gets the full width and is stacked directly under the previous one; y ends as
        // the total height, rounded up in m_height.
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        m_layout.endLayout();
        m_height = int(std::ceil(y));
    }

    int height() const { return m_height; }
    void draw(QPainter *painter, QPoint topLeft) const { m_layout.draw(painter, topLeft); }

private:
    QTextLayout m_layout;
    int m_height = 0;
};

int textWidth(const QStyleOptionViewItem &option)
{
    // Never below 60: a 50-pixel viewport gives 50 - 12 = 38, which is raised to 60.
    return std::max(60, rowWidth(option) - 2 * horizontalPadding);
}

QStyleOptionButton buttonOption(const QStyleOptionViewItem &option, DuplicateLocationDelegate::Action action)
{
    QStyleOptionButton button;
    button.text = DuplicateLocationDelegate::title(action);
    button.palette = option.palette;
    button.direction = option.direction;
    button.fontMetrics = option.fontMetrics;
    // Always enabled and raised; only the Active flag is copied from the row, so buttons follow
    // the window's active state.
    button.state = QStyle::State_Enabled | QStyle::State_Raised | (option.state & QStyle::State_Active);
    return button;
}

// As big as a push button with the title would be.
QSize buttonSize(const QStyleOptionViewItem &option, DuplicateLocationDelegate::Action action)
{
    const QStyleOptionButton button = buttonOption(option, action);
    // The content height is at least 14, even for a smaller font.
    const QSize text(option.fontMetrics.horizontalAdvance(button.text), std::max(option.fontMetrics.height(), 14));
    return style(option)->sizeFromContents(QStyle::CT_PushButton, &button, text, option.widget);
}

int buttonsHeight(const QStyleOptionViewItem &option)
{
    int height = 0;
    // All buttons share one strip as tall as the tallest; buttonRects centres shorter ones in it.
    for (const DuplicateLocationDelegate::Action action : DuplicateLocationDelegate::actions())
        height = std::max(height, buttonSize(option, action).height());
    return height;
}

}

QList<DuplicateLocationDelegate::Action> DuplicateLocationDelegate::actions()
{
    return {Action::open, Action::reveal, Action::copyPath};
}

QString DuplicateLocationDelegate::title(Action action)
{
    switch (action) {
    case Action::open:
        return QStringLiteral("Open");
    case Action::reveal:
        return QStringLiteral("Show in File Manager");
    case Action::copyPath:
        return QStringLiteral("Copy Path");
    }
    return {};
}

QKeySequence DuplicateLocationDelegate::keys(Action action)
{
    switch (action) {
    case Action::open:
        return QKeySequence(Qt::Key_Return);
    case Action::reveal:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
    case Action::copyPath:
        return QKeySequence(QKeySequence::Copy);
    }
    return {};
}

QRect DuplicateLocationDelegate::buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index,
                                            Action action)
{
    const QList<Action> shown = actions();
    const qsizetype position = shown.indexOf(action);
    // An action not in actions() has no rectangle.
    if (position < 0)
        return {};
    // value() yields an empty rect if the list is shorter than position.
    return buttonRects(option, index).value(position);
}

QList<QRect> DuplicateLocationDelegate::buttonRects(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const int width = textWidth(option);
    // Repeats paint's vertical sequence: padding, name height, gap, path height, gap, giving the
    // top of the button strip.
    const int top = option.rect.top() + verticalPadding
        + WrappedText(index.data(Qt::DisplayRole).toString(), nameFont(option.font), width).height() + lineGap
        + WrappedText(index.data(DuplicateLocationsListModel::PathRole).toString(), pathFont(option.font), width)
              .height()
        + lineGap;
    const int height = buttonsHeight(option);
    QList<QRect> rects;
    int left = option.rect.left() + horizontalPadding;
    for (const Action action : actions()) {
        const QSize size = buttonSize(option, action);
        rects.append(QRect(left, top + (height - size.height()) / 2, size.width(), size.height()));
        left += size.width() + buttonSpacing;
    }
    return rects;
}

void DuplicateLocationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    painter->save();
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    // The bottom pixel is left for the divider, matching the +1 in sizeHint.
    const QRect row = option.rect.adjusted(0, 0, 0, -1);
    if (selected)
        painter->fillRect(row, palette.color(QPalette::Highlight));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1.5));
        // Inset by half the 1.5 pen width so the focus frame's stroke stays inside the row.
        painter->drawRect(QRectF(row).adjusted(0.75, 0.75, -0.75, -0.75));
    }

    const int width = textWidth(option);
    const int left = option.rect.left() + horizontalPadding;
    int y = option.rect.top() + verticalPadding;
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setPen(primary);
    const WrappedText name(index.data(Qt::DisplayRole).toString(), nameFont(option.font), width);
    name.draw(painter, QPoint(left, y));
    y += name.height() + lineGap;
    // The path uses the secondary colour except on a selected row, where it takes the
    // highlighted-text colour like the name.
    painter->setPen(selected ? primary : VeltoraColors::textSecondary.resolved(palette));
    const WrappedText path(index.data(DuplicateLocationsListModel::PathRole).toString(), pathFont(option.font), width);
    path.draw(painter, QPoint(left, y));

    // Buttons are drawn in the view's font, while their sizes come from option.fontMetrics.
    painter->setFont(option.font);
    const QList<QRect> rects = buttonRects(option, index);
    const QList<Action> shown = actions();
    for (qsizetype position = 0; position < shown.size(); ++position) {
        QStyleOptionButton button = buttonOption(option, shown.at(position));
        button.rect = rects.at(position);
        // Hover and pressed looks come from m_buttons, looked up by the button's position in
        // actions().
        if (m_buttons.isHovered(index, int(position)))
            button.state |= QStyle::State_MouseOver;
        if (m_buttons.isHeldDown(index, int(position))) {
            button.state.setFlag(QStyle::State_Raised, false);
            button.state |= QStyle::State_Sunken;
        }
        style(option)->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    // The divider between this location and the next.
    painter->setPen(palette.color(QPalette::Mid));
    painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
    painter->restore();
}

QSize DuplicateLocationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = textWidth(option);
    const int height = verticalPadding
        + WrappedText(index.data(Qt::DisplayRole).toString(), nameFont(option.font), width).height() + lineGap
        + WrappedText(index.data(DuplicateLocationsListModel::PathRole).toString(), pathFont(option.font), width)
              .height()
        + lineGap + buttonsHeight(option) + verticalPadding + 1;
    return {rowWidth(option), height};
}

bool DuplicateLocationDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                            const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const RowButtons::Hit hit = m_buttons.mouseEvent(event, option, index, buttonRects(option, index));
    // clicked is a position in actions(), negative when no button was clicked.
    if (hit.clicked >= 0)
        emit actionTriggered(actions().at(hit.clicked), QPersistentModelIndex(index));
    // Events the buttons consume never reach the base delegate; any other event keeps the default
    // handling, such as selection.
    if (hit.consumed)
        return true;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool DuplicateLocationDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                          const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        QStringList toolTips;
        for (const Action action : actions())
            toolTips.append(QStringLiteral("%1 (%2)").arg(title(action), keys(action).toString(QKeySequence::NativeText)));
        // When no button tooltip is shown, the base delegate handles the tooltip event.
        if (RowButtons::showToolTip(event, view, buttonRects(option, index), toolTips))
            return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
