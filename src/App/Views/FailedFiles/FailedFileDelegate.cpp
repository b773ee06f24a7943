/*
 * Lays out and paints failed-file rows and turns clicks and tooltip requests over their buttons
 * into actions. sizeHint, paint, textRect and buttonRects all share one set of layout helpers: the
 * row width taken from the view's viewport, the text column width, the choice of buttons beside or
 * under the text, and the error wrapped to at most two lines. Sharing them keeps the measured
 * height, the painted positions and the hit-tested rectangles in agreement. actions() picks a
 * row's buttons from its section and retry flag, and buttonRects returns rectangles in that same
 * order, which editorEvent and helpEvent rely on to map a hit position back to an Action or a
 * tooltip. Hover state lives in m_buttons and is read while painting.
 */
#include "App/Views/FailedFiles/FailedFileDelegate.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/FailedFiles/FailedFilesListModel.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

// Layout sizes in pixels; rowGap is a strip at the bottom of every row that paint leaves unfilled.
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 6;
constexpr int spacing = 10;
constexpr int statusColumn = 20;
constexpr int lineGap = 2;
constexpr int buttonPadding = 3;
constexpr int rowGap = 1;

// Each font is derived from the view's font, at a fixed point size and weight.
QFont nameFont(const QFont &base)
{
    return ControlFonts::systemFont(base, 12, QFont::DemiBold);
}

QFont detailFont(const QFont &base)
{
    return ControlFonts::systemFont(base, 10, QFont::Normal);
}

QFont buttonFont(const QFont &base)
{
    return ControlFonts::systemFont(base, 11, QFont::Medium);
}

// Prefers the viewport width to option.rect, so every row is laid out against the same visible
// width whatever rectangle the option holds.
int rowWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

// Each button counts its title width, padding on both sides and one spacing, so the total carries
// a trailing spacing that keeps the buttons apart from the text; titles of 30 and 100 px give 46 +
// 116 = 162.
int buttonsWidth(const QFont &font, const QList<FailedFileDelegate::Action> &actions)
{
    const QFontMetrics metrics(buttonFont(font));
    int width = 0;
    for (const FailedFileDelegate::Action action : actions)
        width += metrics.horizontalAdvance(FailedFileDelegate::title(action)) + 2 * buttonPadding + spacing;
    return width;
}

// The room the name, path and error have beside the status symbol.
int textColumnWidth(int rowWidth)
{
    // For a 600-wide row: 600 - 24 - 20 - 10 = 546.
    return rowWidth - 2 * horizontalPadding - statusColumn - spacing;
}

// A row's buttons stand beside its text while the text keeps at least half the row next to
// the most buttons a row shows; in a narrower list they go on a line of their own under the
// text, in every row alike.
bool buttonsUnderText(int rowWidth, const QFont &font)
{
    using Action = FailedFileDelegate::Action;
    // Measured on the largest set of four buttons, not on the row's own, so all rows switch
    // together. With a 600-wide row and 250 px of buttons, 546 - 250 = 296 is below 300, so the
    // buttons go under the text.
    const int mostButtons = buttonsWidth(font, {Action::open, Action::reveal, Action::retry, Action::ignore});
    return textColumnWidth(rowWidth) - mostButtons < rowWidth / 2;
}

int buttonHeight(const QFont &font)
{
    // The title line height plus 6 px of room around it.
    return QFontMetrics(buttonFont(font)).height() + 6;
}

int textWidth(int rowWidth, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const int column = textColumnWidth(rowWidth);
    // Under the text the buttons take no width from the column; beside it, only this row's own
    // buttons are subtracted. Either way the text keeps at least 60 px.
    if (buttonsUnderText(rowWidth, option.font))
        return std::max(60, column);
    return std::max(60, column - buttonsWidth(option.font, FailedFileDelegate::actions(index)));
}

int textHeight(int errorLineCount, const QFont &font)
{
    const QFontMetrics detail(detailFont(font));
    // Name line, gap, path line, gap, then the error lines with no gap between them.
    return QFontMetrics(nameFont(font)).height() + lineGap + detail.height() + lineGap
        + errorLineCount * detail.height();
}

// The error in at most two lines of `width`; the second is elided when more would follow.
QStringList errorLines(const QString &text, const QFont &font, int width)
{
    // The layout is used only to find where lines would break; nothing is drawn from it.
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    QStringList lines;
    // The loop stops after two lines, so a long error never adds a third line.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
        line.setLineWidth(width);
        // The second line takes all remaining text and elides it at the right, so text that would
        // have gone on to later lines ends in an ellipsis.
        if (lines.size() == 1) {
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // The first line is trimmed, so the space at the break is not drawn.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void drawStatus(QPainter *painter, const QRectF &box, int status, const QPalette &palette, bool ignored,
                qreal ratio)
{
    const int size = 14;
    // A 14 px square centred in the box, which paint sets to span the text block's height.
    const QRect target(int(box.center().x()) - size / 2, int(box.center().y()) - size / 2, size, size);
    if (status == 1 && !ignored) {
        // Spinning: the arc's start follows the clock, and the view repaints while a retry runs.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(VeltoraColors::textSecondary.resolved(palette), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        // The milliseconds within the current second scaled to degrees, one turn a second: at 250
        // ms the angle is 90. Qt counts arc angles in sixteenths of a degree, and the negative
        // start makes the arc turn clockwise.
        const int angle = int(QDateTime::currentMSecsSinceEpoch() % 1000 * 360 / 1000);
        painter->drawArc(QRectF(target).adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
        painter->restore();
        return;
    }
    // Ignored wins over any status; otherwise 2 gets the check symbol and every other value the
    // cross.
    const QString name = ignored ? QStringLiteral("eye.slash")
        : status == 2            ? QStringLiteral("checkmark.circle.fill")
                                 : QStringLiteral("xmark.circle.fill");
    const QColor color = ignored ? VeltoraColors::textSecondary.resolved(palette)
        : status == 2            ? VeltoraColors::success.resolved(palette)
                                 : VeltoraColors::error.resolved(palette);
    // The device pixel ratio is passed on so the symbol is rendered at the screen's resolution.
    painter->drawPixmap(target, SymbolIcon::pixmap(name, target.size(), color, ratio));
}

}

QList<FailedFileDelegate::Action> FailedFileDelegate::actions(const QModelIndex &index)
{
    // Rows in the ignored section show only reveal and unignore, whatever their retry flag.
    if (FailedFilesSection(index.data(FailedFilesListModel::SectionRole).toInt()) == FailedFilesSection::ignored)
        return {Action::reveal, Action::unignore};
    if (index.data(FailedFilesListModel::RetryActionsRole).toBool())
        return {Action::open, Action::reveal, Action::retry, Action::ignore};
    return {Action::open, Action::reveal};
}

QString FailedFileDelegate::title(Action action)
{
    switch (action) {
    case Action::open:
        return QStringLiteral("Open");
    case Action::reveal:
        return QStringLiteral("Show in File Manager");
    case Action::retry:
        return QStringLiteral("Retry");
    case Action::ignore:
        return QStringLiteral("Ignore");
    case Action::unignore:
        return QStringLiteral("Un-ignore");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString FailedFileDelegate::toolTip(Action action)
{
    if (action == Action::ignore)
        return QStringLiteral("Stop retrying this file and hide it from the failed list");
    // Every other button gets an empty tooltip, so the list helpEvent builds stays aligned with
    // actions().
    return {};
}

QRect FailedFileDelegate::buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index, Action action)
{
    const QList<Action> shown = actions(index);
    const qsizetype position = shown.indexOf(action);
    // An action the row does not show has an empty rectangle.
    if (position < 0)
        return {};
    // value returns an empty rectangle should the position lie beyond the list.
    return buttonRects(option, index).value(position);
}

QRect FailedFileDelegate::textRect(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
    const int width = textWidth(rowWidth(option), option, index);
    const int height = textHeight(errorLineCount(option, index), option.font);
    // When the buttons sit under the text, their line is centred together with it.
    const int under = buttonsUnderText(rowWidth(option), option.font) ? lineGap + buttonHeight(option.font) : 0;
    // Centres text and button line in the row, but never closer to the top than the padding: an
    // 80-high row with 50 of text and no button line puts the text 15 px down.
    const int top = row.top() + std::max(verticalPadding, (row.height() - height - under) / 2);
    return {row.left() + horizontalPadding + statusColumn + spacing, top, width, height};
}

QList<QRect> FailedFileDelegate::buttonRects(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
    const QFontMetrics metrics(buttonFont(option.font));
    const int height = buttonHeight(option.font);
    const QList<Action> shown = actions(index);
    QList<QRect> rects;
    if (buttonsUnderText(rowWidth(option), option.font)) {
        // Left to right from the text's edge, the first title in line with the text.
        const QRect text = textRect(option, index);
        // Starts one padding left of the text, so a title inset by that padding lines up with the
        // text's left edge.
        int left = text.left() - buttonPadding;
        for (const Action action : shown) {
            const int width = metrics.horizontalAdvance(title(action)) + 2 * buttonPadding;
            // QRect's bottom is inclusive, so bottom + 1 is the first pixel below the text.
            rects.append(QRect(left, text.bottom() + 1 + lineGap, width, height));
            left += width + spacing;
        }
        return rects;
    }
    // right() is inclusive, hence the + 1. The buttons are placed from the right end leftwards and
    // prepended, so the list keeps the order of actions().
    int right = row.right() - horizontalPadding + 1;
    for (auto action = shown.crbegin(); action != shown.crend(); ++action) {
        const int width = metrics.horizontalAdvance(title(*action)) + 2 * buttonPadding;
        rects.prepend(QRect(right - width, row.center().y() - height / 2, width, height));
        right -= width + spacing;
    }
    return rects;
}

int FailedFileDelegate::errorLineCount(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const int width = textWidth(rowWidth(option), option, index);
    // At least one line, so a row with an empty error still keeps room for one.
    return int(std::max<qsizetype>(
        1, errorLines(index.data(FailedFilesListModel::ErrorTextRole).toString(), detailFont(option.font), width)
               .size()));
}

void FailedFileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QPalette &palette = option.palette;
    const QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
    const bool selected = option.state & QStyle::State_Selected;
    // The fill stops above rowGap, leaving the gap between rows unpainted.
    painter->fillRect(row, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    if (option.state & QStyle::State_HasFocus) {
        // The frame is inset by half its 1.5 px pen, so the stroke stays inside the row.
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1.5));
        painter->drawRect(QRectF(row).adjusted(0.75, 0.75, -0.75, -0.75));
    }

    // The symbol stands beside the text, also when the buttons take a line under it.
    const QRect text = textRect(option, index);
    const bool ignored =
        FailedFilesSection(index.data(FailedFilesListModel::SectionRole).toInt()) == FailedFilesSection::ignored;
    // The status box spans the text's height, so the symbol centres on the text block even when
    // buttons take a line below.
    drawStatus(painter, QRectF(row.left() + horizontalPadding, text.top(), statusColumn, text.height()),
               index.data(FailedFilesListModel::StatusRole).toInt(), palette, ignored, painter->device()->devicePixelRatioF());

    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // In a selected row every text is drawn in the highlighted text colour, so it reads on the
    // highlight.
    const QColor secondary = selected ? primary : VeltoraColors::textSecondary.resolved(palette);
    const QColor errorColor = selected ? primary : VeltoraColors::error.resolved(palette);
    const int left = text.left();
    const int width = text.width();

    const QFont name = nameFont(option.font);
    const QFont detail = detailFont(option.font);
    const QFontMetrics nameMetrics(name);
    const QFontMetrics detailMetrics(detail);
    int y = text.top();

    painter->setFont(name);
    painter->setPen(primary);
    painter->drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    y += nameMetrics.height() + lineGap;

    painter->setFont(detail);
    painter->setPen(secondary);
    painter->drawText(QRect(left, y, width, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      detailMetrics.elidedText(index.data(FailedFilesListModel::PathRole).toString(), Qt::ElideLeft,
                                               width));
    y += detailMetrics.height() + lineGap;

    // Ignored rows show their error in the secondary colour, not the error colour.
    painter->setPen(ignored ? secondary : errorColor);
    for (const QString &line :
         errorLines(index.data(FailedFilesListModel::ErrorTextRole).toString(), detail, width)) {
        painter->drawText(QRect(left, y, width, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += detailMetrics.height();
    }

    painter->setFont(buttonFont(option.font));
    const QList<Action> shown = actions(index);
    // Positions in rects match those in shown, since both follow actions().
    const QList<QRect> rects = buttonRects(option, index);
    for (qsizetype position = 0; position < shown.size(); ++position) {
        const Action action = shown.at(position);
        const QRect rect = rects.at(position);
        const bool emphasised = action == Action::retry || action == Action::unignore;
        // Hover is tracked by button position within the row, the same position used to index
        // rects.
        if (m_buttons.isHovered(index, int(position))) {
            QColor hover = palette.color(QPalette::Text);
            hover.setAlphaF(0.08);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(rect, 4, 4);
        }
        // Retry and Un-ignore stand out in the info colour unless the row is selected.
        painter->setPen(selected ? primary : emphasised ? VeltoraColors::info.resolved(palette) : secondary);
        painter->drawText(rect, Qt::AlignCenter, title(action));
    }
    painter->restore();
}

QSize FailedFileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = rowWidth(option);
    int height = textHeight(errorLineCount(option, index), option.font);
    if (buttonsUnderText(width, option.font))
        height += lineGap + buttonHeight(option.font);
    // With a 16 px name line, 13 px detail lines and one error line, beside buttons give 16 + 2 +
    // 13 + 2 + 13 = 46, plus 12 of padding and 1 of gap, so 59.
    return {width, height + 2 * verticalPadding + rowGap};
}

bool FailedFileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // RowButtons tests the event against this row's rectangles; clicked is the position of the
    // pressed button, or negative when none was pressed.
    const RowButtons::Hit hit = m_buttons.mouseEvent(event, option, index, buttonRects(option, index));
    if (hit.clicked >= 0)
        emit actionTriggered(actions(index).at(hit.clicked), QPersistentModelIndex(index));
    if (hit.consumed)
        return true;
    // Events that no button takes go on to the default handling.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool FailedFileDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        QStringList toolTips;
        for (const Action action : actions(index))
            toolTips.append(toolTip(action));
        // Tooltips go in the order of the rectangles; when RowButtons shows none, the default help
        // handling runs.
        if (RowButtons::showToolTip(event, view, buttonRects(option, index), toolTips))
            return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
