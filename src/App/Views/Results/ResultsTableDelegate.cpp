/*
 * Paints every cell of the result table and handles clicks and tool tips in the name cell.
 * nameLayout alone places the name cell's parts: selection bar, name, copies button, OCR badge,
 * matched-terms badge, folder line and context line. paintName draws from that layout, and
 * editorEvent and helpEvent hit-test the same rectangles, so what is drawn and what is clicked
 * agree. Fonts and the three-line row height are derived from the view's font and cached in
 * m_fonts until that font changes. The search model supplies duplicate matches and the search
 * mode; without it neither the copies button nor the terms badge appears.
 */
#include "App/Views/Results/ResultsTableDelegate.h"

#include "App/Search/SearchViewModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/TableCellForeground.h"
#include "App/Views/FileTypeBadge.h"
#include "App/Views/Results/ResultRowText.h"
#include "App/Views/Results/ResultsTableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Pixel spacings of the name cell and the other cells, shared by layout and painting.
constexpr int barWidth = 4;
constexpr int barInset = 4;
constexpr int stackSpacing = 10;
constexpr int lineSpacing = 4;
constexpr int itemSpacing = 6;
constexpr int verticalPadding = 5;
constexpr int horizontalPadding = 6;
constexpr int cellInset = 6;
constexpr int badgeHorizontalInset = 7;
constexpr int badgeVerticalInset = 3;
constexpr int copiesHorizontalInset = 6;

bool isSelected(const QStyleOptionViewItem &option)
{
    return option.state.testFlag(QStyle::State_Selected);
}

QColor faded(QColor color, qreal opacity)
{
    // Scales the existing alpha, so fading a half-transparent colour by 0.5 leaves a quarter.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

const ResultsTableModel *tableModel(const QModelIndex &index)
{
    // Null when the index comes from another model; nameLayout then returns an empty layout.
    return qobject_cast<const ResultsTableModel *>(index.model());
}

}

const QString ResultsTableDelegate::ocrBadgeText = QStringLiteral("Possible OCR match");
const QString ResultsTableDelegate::ocrBadgeToolTip
    = QStringLiteral("Some words match common scanning errors. Check the document to confirm.");

ResultsTableDelegate::ResultsTableDelegate(SearchViewModel *search, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_search(search)
{
}

const ResultsTableDelegate::Fonts &ResultsTableDelegate::fonts(const QFont &base) const
{
    // A positive rowHeight marks the cache as filled, since a default Fonts has 0. The cache holds
    // one base font; a different base rebuilds it and replaces the old one.
    if (m_fonts.rowHeight > 0 && m_fonts.base == base)
        return m_fonts;
    Fonts fonts;
    fonts.base = base;
    fonts.name = ControlFonts::systemFont(base, 14, QFont::Medium);
    fonts.nameSelected = ControlFonts::systemFont(base, 14, QFont::DemiBold);
    fonts.badge = ControlFonts::systemFont(base, 10, QFont::DemiBold);
    fonts.ocr = ControlFonts::systemFont(base, 10, QFont::Medium);
    fonts.terms = ControlFonts::systemFont(base, 10, QFont::DemiBold);
    fonts.line = ControlFonts::systemFont(base, 10.5);
    fonts.reason = ControlFonts::systemFont(base, 10.5, QFont::Medium);
    fonts.cell = ControlFonts::systemFont(base, 12);
    fonts.cellSelected = ControlFonts::systemFont(base, 12, QFont::DemiBold);
    // Line heights are taken from the selected name font and the reason font, and the badge height
    // adds 3 pixels above and below the terms text.
    fonts.nameHeight = QFontMetrics(fonts.nameSelected).height();
    fonts.lineHeight = QFontMetrics(fonts.reason).height();
    fonts.badgeHeight = QFontMetrics(fonts.terms).height() + 2 * badgeVerticalInset;
    const int secondLine = std::max(fonts.lineHeight, fonts.badgeHeight);
    fonts.rowHeight = 2 * verticalPadding + fonts.nameHeight + lineSpacing + secondLine + lineSpacing + fonts.lineHeight;
    m_fonts = fonts;
    return m_fonts;
}

int ResultsTableDelegate::rowHeight(const QFont &base) const
{
    return fonts(base).rowHeight;
}

QSize ResultsTableDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto column = ResultsColumn(index.column());
    // Width is the column's ideal width from the spec; the height is the same for every row,
    // whatever it holds.
    return {ResultsTableColumns::spec(column).idealWidth, rowHeight(option.font)};
}

ResultsTableDelegate::NameLayout ResultsTableDelegate::nameLayout(const QStyleOptionViewItem &option,
                                                                  const QModelIndex &index) const
{
    NameLayout layout;
    const ResultsTableModel *model = tableModel(index);
    // An index past the rows, or from another model, gets a layout of empty rectangles, so hit
    // tests find nothing.
    if (!model || index.row() >= model->rowCount())
        return layout;
    const SearchResult &row = model->row(index.row());
    const Fonts &f = fonts(option.font);
    const bool selected = isSelected(option);
    // The content box: 6 pixels in from the left and right, 5 from the top and bottom.
    const QRect cell = option.rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);

    // The bar is 4 pixels wide and 4 pixels shorter at each end than the box; the text stack
    // starts 10 pixels right of it.
    layout.bar = QRect(cell.left(), cell.top() + barInset, barWidth, cell.height() - 2 * barInset);
    const int left = layout.bar.right() + 1 + stackSpacing;
    const int width = std::max(0, cell.right() + 1 - left);

    // Line 1: the badges keep their full size; the name takes what is left.
    int top = cell.top();
    int trailing = 0;
    const SearchViewModel *search = m_search;
    std::optional<DuplicateMatchInfo> copies;
    if (search) {
        // Duplicate matches are keyed by row id; a found entry supplies the copy count for the
        // button text.
        const auto entry = search->duplicateMatches().constFind(row.id);
        if (entry != search->duplicateMatches().constEnd())
            copies = *entry;
    }
    int copiesWidth = 0;
    if (copies) {
        layout.copiesText = QString::number(copies->copyCount) + QStringLiteral(" copies");
        // Button width is the text's advance in the badge font plus 6 pixels on each side.
        copiesWidth = QFontMetrics(f.badge).horizontalAdvance(layout.copiesText) + 2 * copiesHorizontalInset;
        trailing += itemSpacing + copiesWidth;
    }
    int ocrWidth = 0;
    if (row.ocrMatchExpression) {
        ocrWidth = QFontMetrics(f.ocr).horizontalAdvance(ocrBadgeText);
        trailing += itemSpacing + ocrWidth;
    }
    const QFont &nameFont = selected ? f.nameSelected : f.name;
    // The badges are reserved first and the name is elided into the rest. With width 300, a
    // 60-pixel copies button and a 110-pixel OCR label, each plus 6 spacing, the name gets 118.
    const int nameRoom = std::max(0, width - trailing);
    layout.nameText = ControlFonts::fittedText(nameFont, row.fileName, nameRoom);
    // The name rectangle fits the elided text, so the badges follow right after the name rather
    // than at the cell's right edge.
    const int nameWidth = std::min(nameRoom, QFontMetrics(nameFont).horizontalAdvance(layout.nameText));
    layout.name = QRect(left, top, nameWidth, f.nameHeight);
    int x = layout.name.right() + 1;
    if (copies) {
        x += itemSpacing;
        // The copies button is centred vertically on the name line.
        layout.copies = QRect(x, top + (f.nameHeight - f.badgeHeight) / 2, copiesWidth, f.badgeHeight);
        x = layout.copies.right() + 1;
    }
    if (row.ocrMatchExpression) {
        x += itemSpacing;
        layout.ocrBadge = QRect(x, top, ocrWidth, f.nameHeight);
    }

    // Line 2: the AI badge of matched terms, then the folder.
    top += f.nameHeight + lineSpacing;
    const int secondLine = std::max(f.lineHeight, f.badgeHeight);
    x = left;
    // The terms badge appears only in AI mode and when the row has matched terms; its width is
    // capped at the stack width.
    if (search && search->mode() == SearchMode::ai && !row.matchedTerms.isEmpty()) {
        layout.termsText = ResultRowText::matchedTermsBadge(row.matchedTerms);
        const int termsWidth = QFontMetrics(f.terms).horizontalAdvance(layout.termsText) + 2 * badgeHorizontalInset;
        layout.termsBadge = QRect(x, top + (secondLine - f.badgeHeight) / 2, std::min(termsWidth, width), f.badgeHeight);
        x = layout.termsBadge.right() + 1 + itemSpacing;
    }
    // The folder takes what remains after the terms badge, down to 0 when the badge fills the
    // line.
    const int folderRoom = std::max(0, left + width - x);
    layout.folderText = ControlFonts::fittedText(f.line, ResultRowText::folderLine(row), folderRoom);
    layout.folder = QRect(x, top, folderRoom, secondLine);

    // Line 3: the match reason or the snippet.
    top += secondLine + lineSpacing;
    // With no model the context line is asked for in boolean mode.
    const std::optional<QString> context = ResultRowText::contextLine(row, search ? search->mode() : SearchMode::boolean);
    if (context) {
        // Set whenever the row has a match reason; paintName then uses the reason font and link
        // colour instead of the plain line font and secondary colour.
        layout.contextFromReason = row.matchReason.has_value();
        layout.contextText
            = ControlFonts::fittedText(layout.contextFromReason ? f.reason : f.line, *context, width);
        layout.context = QRect(left, top, width, f.lineHeight);
    }
    return layout;
}

void ResultsTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The style paints only the background panel, from a copy with its text and display feature
    // removed; the delegate draws all content itself.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    // Saved and restored around the column painting so the font, pen and antialiasing set here do
    // not reach the next cell.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto column = ResultsColumn(index.column());
    if (column == ResultsColumn::name) {
        paintName(painter, option, index);
    } else if (column == ResultsColumn::type) {
        const QRect cell = option.rect.adjusted(cellInset, 0, -cellInset, 0);
        // The badge is centred vertically in the cell and narrowed to the cell when it is wider.
        const QSize badge = FileTypeBadge::sizeFor(index.data().toString(), option.font);
        const QRectF rect(cell.left(), cell.center().y() - badge.height() / 2.0, std::min(cell.width(), badge.width()),
                          badge.height());
        // The last flag is true only for a selected row in an active window.
        FileTypeBadge::paint(*painter, rect, index.data().toString(), isSelected(option),
                             isSelected(option) && option.state.testFlag(QStyle::State_Active), option.palette,
                             option.font);
    } else {
        paintText(painter, option, index);
    }
    painter->restore();
}

void ResultsTableDelegate::paintName(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const Fonts &f = fonts(option.font);
    const bool selected = isSelected(option);
    const NameLayout layout = nameLayout(option, index);
    const AdaptiveColor accent = VeltoraColors::accent();
    const AdaptiveColor link = VeltoraColors::textLink();

    // The accent bar is drawn only on selected rows.
    if (selected) {
        QPainterPath bar;
        bar.addRoundedRect(layout.bar, 2, 2);
        painter->fillPath(bar, TableCellForeground::resolved(accent, option));
    }

    painter->setFont(selected ? f.nameSelected : f.name);
    painter->setPen(TableCellForeground::resolved(selected ? VeltoraColors::textHeading : VeltoraColors::textPrimary,
                                                  option));
    painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter, layout.nameText);

    if (!layout.copies.isEmpty()) {
        const QColor ink = TableCellForeground::resolved(selected ? VeltoraColors::textHeading : link, option);
        // Button 0 is the copies button, the only rectangle editorEvent registers with RowButtons.
        const bool hovered = m_buttons.isHovered(index, 0);
        const bool down = m_buttons.isHeldDown(index, 0);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(layout.copies).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // The fill grows with interaction: 10 percent of the ink idle, 16 hovered, 22 pressed.
        painter->fillPath(capsule, faded(ink, down ? 0.22 : hovered ? 0.16 : 0.1));
        painter->setPen(QPen(faded(ink, 0.3), 1));
        painter->drawPath(capsule);
        painter->setFont(f.badge);
        painter->setPen(ink);
        painter->drawText(layout.copies, Qt::AlignCenter, layout.copiesText);
    }
    if (!layout.ocrBadge.isEmpty()) {
        painter->setFont(f.ocr);
        painter->setPen(TableCellForeground::resolved(selected ? VeltoraColors::textHeading : link, option));
        painter->drawText(layout.ocrBadge, Qt::AlignLeft | Qt::AlignVCenter, ocrBadgeText);
    }
    if (!layout.termsBadge.isEmpty()) {
        const QColor tint = TableCellForeground::resolved(selected ? accent : link, option);
        QPainterPath capsule;
        const QRectF rect = QRectF(layout.termsBadge).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height gives rounded ends.
        capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter->fillPath(capsule, faded(tint, 0.1));
        painter->setPen(QPen(faded(tint, 0.18), 1));
        painter->drawPath(capsule);
        painter->setFont(f.terms);
        painter->setPen(TableCellForeground::resolved(selected ? VeltoraColors::textHeading : link, option));
        // The text is fitted again to the badge's inner width, since nameLayout may have capped
        // the badge at the stack width.
        painter->drawText(layout.termsBadge.adjusted(badgeHorizontalInset, 0, -badgeHorizontalInset, 0),
                          Qt::AlignCenter, ControlFonts::fittedText(f.terms, layout.termsText,
                                                                    layout.termsBadge.width() - 2 * badgeHorizontalInset));
    }
    painter->setFont(f.line);
    // On a selected row the folder uses the heading colour at 82 percent opacity.
    painter->setPen(selected ? faded(TableCellForeground::resolved(VeltoraColors::textHeading, option), 0.82)
                             : TableCellForeground::resolved(VeltoraColors::textSecondary, option));
    painter->drawText(layout.folder, Qt::AlignLeft | Qt::AlignVCenter, layout.folderText);

    if (!layout.context.isEmpty()) {
        painter->setFont(layout.contextFromReason ? f.reason : f.line);
        const AdaptiveColor &color = layout.contextFromReason ? (selected ? VeltoraColors::textHeading : link)
                                                              : VeltoraColors::textSecondary;
        painter->setPen(TableCellForeground::resolved(color, option));
        painter->drawText(layout.context, Qt::AlignLeft | Qt::AlignVCenter, layout.contextText);
    }
}

void ResultsTableDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const Fonts &f = fonts(option.font);
    const bool selected = isSelected(option);
    const auto column = ResultsColumn(index.column());
    const QString text = index.data().toString();
    // Author and Created always use the secondary colour; their placeholder for missing metadata
    // is faded further to 55 percent.
    const bool metadataColumn = column == ResultsColumn::author || column == ResultsColumn::created;
    // Only Size and Date switch to the bold cell font when selected.
    const QFont &font = (selected && (column == ResultsColumn::size || column == ResultsColumn::date)) ? f.cellSelected : f.cell;
    QColor color;
    if (metadataColumn) {
        color = TableCellForeground::resolved(VeltoraColors::textSecondary, option);
        if (text == ResultRowText::missingMetadata)
            color = faded(color, 0.55);
    } else {
        color = TableCellForeground::resolved(selected ? VeltoraColors::textHeading : VeltoraColors::textSecondary,
                                              option);
    }
    const QRect cell = option.rect.adjusted(cellInset, 0, -cellInset, 0);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, ControlFonts::fittedText(font, text, cell.width()));
}

bool ResultsTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    // Columns other than Name get the default handling.
    if (ResultsColumn(index.column()) != ResultsColumn::name)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const NameLayout layout = nameLayout(option, index);
    QList<QRect> rects;
    if (!layout.copies.isEmpty())
        rects.append(layout.copies);
    // Only the copies rectangle is registered, as button 0; a row without duplicates registers
    // none.
    const RowButtons::Hit hit = m_buttons.mouseEvent(event, option, index, rects);
    // A click on button 0 looks the row up again by id and emits that duplicate group's key.
    if (hit.clicked == 0 && m_search) {
        const ResultsTableModel *table = tableModel(index);
        const auto entry = m_search->duplicateMatches().constFind(table->row(index.row()).id);
        if (entry != m_search->duplicateMatches().constEnd())
            emit duplicateGroupRequested(entry->key);
    }
    // When RowButtons consumes the event, the default handling is skipped.
    if (hit.consumed)
        return true;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool ResultsTableDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (ResultsColumn(index.column()) == ResultsColumn::name) {
        const NameLayout layout = nameLayout(option, index);
        // Rectangles and texts pair by position: the copies button first, then the OCR badge.
        if (RowButtons::showToolTip(event, view, {layout.copies, layout.ocrBadge},
                                    {QStringLiteral("Show every indexed location of this verified identical file"),
                                     ocrBadgeToolTip}))
            return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
