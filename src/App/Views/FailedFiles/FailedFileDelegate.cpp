#include "App/Views/FailedFiles/FailedFileDelegate.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/FailedFiles/FailedFilesListModel.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 6;
constexpr int spacing = 10;
constexpr int statusColumn = 20;
constexpr int lineGap = 2;
constexpr int buttonPadding = 3;
constexpr int rowGap = 1;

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

int rowWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

int buttonsWidth(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QFontMetrics metrics(buttonFont(option.font));
    int width = 0;
    for (const FailedFileDelegate::Action action : FailedFileDelegate::actions(index))
        width += metrics.horizontalAdvance(FailedFileDelegate::title(action)) + 2 * buttonPadding + spacing;
    return width;
}

int textWidth(int rowWidth, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    return std::max(60, rowWidth - 2 * horizontalPadding - statusColumn - spacing - buttonsWidth(option, index));
}

// The error in at most two lines of `width`; the second is elided when more would follow.
QStringList errorLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == 1) {
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void drawStatus(QPainter *painter, const QRectF &box, int status, const QPalette &palette, bool ignored,
                qreal ratio)
{
    const int size = 14;
    const QRect target(int(box.center().x()) - size / 2, int(box.center().y()) - size / 2, size, size);
    if (status == 1 && !ignored) {
        // Spinning: the arc's start follows the clock, and the view repaints while a retry runs.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(VeltoraColors::textSecondary.resolved(palette), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        const int angle = int(QDateTime::currentMSecsSinceEpoch() % 1000 * 360 / 1000);
        painter->drawArc(QRectF(target).adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
        painter->restore();
        return;
    }
    const QString name = ignored ? QStringLiteral("eye.slash")
        : status == 2            ? QStringLiteral("checkmark.circle.fill")
                                 : QStringLiteral("xmark.circle.fill");
    const QColor color = ignored ? VeltoraColors::textSecondary.resolved(palette)
        : status == 2            ? VeltoraColors::success.resolved(palette)
                                 : VeltoraColors::error.resolved(palette);
    painter->drawPixmap(target, SymbolIcon::pixmap(name, target.size(), color, ratio));
}

}

QList<FailedFileDelegate::Action> FailedFileDelegate::actions(const QModelIndex &index)
{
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
    return {};
}

QRect FailedFileDelegate::buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index, Action action)
{
    const QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
    const QFontMetrics metrics(buttonFont(option.font));
    const int height = metrics.height() + 6;
    int right = row.right() - horizontalPadding + 1;
    const QList<Action> shown = actions(index);
    for (auto action_ = shown.crbegin(); action_ != shown.crend(); ++action_) {
        const int width = metrics.horizontalAdvance(title(*action_)) + 2 * buttonPadding;
        const QRect rect(right - width, row.center().y() - height / 2, width, height);
        if (*action_ == action)
            return rect;
        right -= width + spacing;
    }
    return {};
}

void FailedFileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QPalette &palette = option.palette;
    const QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(row, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1.5));
        painter->drawRect(QRectF(row).adjusted(0.75, 0.75, -0.75, -0.75));
    }

    const bool ignored =
        FailedFilesSection(index.data(FailedFilesListModel::SectionRole).toInt()) == FailedFilesSection::ignored;
    drawStatus(painter, QRectF(row.left() + horizontalPadding, row.top(), statusColumn, row.height()),
               index.data(FailedFilesListModel::StatusRole).toInt(), palette, ignored, painter->device()->devicePixelRatioF());

    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? primary : VeltoraColors::textSecondary.resolved(palette);
    const QColor errorColor = selected ? primary : VeltoraColors::error.resolved(palette);
    const int left = row.left() + horizontalPadding + statusColumn + spacing;
    const int width = textWidth(row.width(), option, index);

    const QFont name = nameFont(option.font);
    const QFont detail = detailFont(option.font);
    const QFontMetrics nameMetrics(name);
    const QFontMetrics detailMetrics(detail);
    const int contentHeight = sizeHint(option, index).height() - 2 * verticalPadding - rowGap;
    int y = row.top() + std::max(verticalPadding, (row.height() - contentHeight) / 2);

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

    painter->setPen(ignored ? secondary : errorColor);
    for (const QString &line :
         errorLines(index.data(FailedFilesListModel::ErrorTextRole).toString(), detail, width)) {
        painter->drawText(QRect(left, y, width, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += detailMetrics.height();
    }

    painter->setFont(buttonFont(option.font));
    const QList<Action> shown = actions(index);
    for (qsizetype position = 0; position < shown.size(); ++position) {
        const Action action = shown.at(position);
        const QRect rect = buttonRect(option, index, action);
        const bool emphasised = action == Action::retry || action == Action::unignore;
        if (index == m_hoveredIndex && m_hoveredButton == position) {
            QColor hover = palette.color(QPalette::Text);
            hover.setAlphaF(0.08);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(rect, 4, 4);
        }
        painter->setPen(selected ? primary : emphasised ? VeltoraColors::info.resolved(palette) : secondary);
        painter->drawText(rect, Qt::AlignCenter, title(action));
    }
    painter->restore();
}

QSize FailedFileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = rowWidth(option);
    const QFont detail = detailFont(option.font);
    const qsizetype errorLineCount =
        std::max<qsizetype>(1, errorLines(index.data(FailedFilesListModel::ErrorTextRole).toString(), detail,
                                          textWidth(width, option, index))
                                   .size());
    const int height = QFontMetrics(nameFont(option.font)).height() + lineGap + QFontMetrics(detail).height() + lineGap
        + int(errorLineCount) * QFontMetrics(detail).height();
    return {width, height + 2 * verticalPadding + rowGap};
}

bool FailedFileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease
        && event->type() != QEvent::MouseButtonPress)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
    const QList<Action> shown = actions(index);
    int hit = -1;
    for (qsizetype button = 0; button < shown.size(); ++button) {
        if (buttonRect(option, index, shown.at(button)).contains(position))
            hit = int(button);
    }
    if (event->type() == QEvent::MouseMove) {
        if (m_hoveredIndex != index || m_hoveredButton != hit) {
            m_hoveredIndex = index;
            m_hoveredButton = hit;
            if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
                view->viewport()->update();
        }
        return false;
    }
    if (hit < 0)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit actionTriggered(shown.at(hit), QPersistentModelIndex(index));
    return true;
}
