/*
 * Builds one card of the preview header's details: a fixed-width label cell, whose wording and
 * help text come from PreviewFileInfo, beside a value cell capped at valueLines lines that carries
 * the whole value as its tooltip and accessible description. The constructor sets up both cells
 * and lays them out once. paintEvent then draws the card behind them, resolving the fill and
 * stroke colours against the current palette at each paint so the card follows appearance changes.
 */
#include "App/Preview/PreviewDetailRow.h"

#include "App/Preview/PreviewFileInfo.h"
#include "App/VeltoraColors.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/LineLimitedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

PreviewDetailRow::PreviewDetailRow(const PreviewFileDetailItem &item, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_label(new QLabel(PreviewFileInfo::detailDisplayLabel(item.label), this))
    , m_value(new LineLimitedLabel(valueLines, this))
{
    setObjectName(QStringLiteral("previewHeader.detailRow"));

    m_label->setObjectName(QStringLiteral("previewHeader.detailLabel"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(ControlFonts::systemFont(font(), 10.5, QFont::Medium));
    m_label->setFixedWidth(labelWidth);
    // A label longer than its column goes on to a second line instead of being cut.
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_label->setToolTip(PreviewFileInfo::detailHelpText(item.label));
    m_label->setAccessibleDescription(PreviewFileInfo::detailHelpText(item.label));
    AdaptiveTextColor::attach(m_label, VeltoraColors::textSecondary);

    m_value->setObjectName(QStringLiteral("previewHeader.detailValue"));
    m_value->setFont(ControlFonts::systemFont(font(), 11));
    m_value->setFullText(item.value);
    m_value->setToolTip(item.value);
    m_value->setAccessibleName(PreviewFileInfo::detailDisplayLabel(item.label));
    m_value->setAccessibleDescription(item.value);
    // Expanding lets the value take all the width the fixed label column leaves, so it wraps only
    // once that width is used up.
    m_value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    AdaptiveTextColor::attach(m_value, VeltoraColors::textPrimary);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(12);
    row->addWidget(m_label, 0, Qt::AlignTop);
    row->addWidget(m_value, 1, Qt::AlignTop);
}

void PreviewDetailRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The rectangle is inset by half a pixel so the 1-pixel stroke lies on pixel centres and is
    // not clipped at the widget's edges.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(card, VeltoraColors::elevatedCardBackground.resolved(palette()));
    painter.setPen(QPen(VeltoraColors::strokeSoft.resolved(palette()), 1));
    painter.drawPath(card);
}
