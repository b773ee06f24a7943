/*
 * Provides the building blocks of the settings pages: a note label, a symbol widget, a
 * title-over-detail label, a card that groups rows, an action row with a tinted button, and a
 * divider. Colours are AdaptiveColor values resolved against the current palette when painting or
 * on palette changes, so each widget follows them. Cards expose their content layout so pages can
 * add their own rows under the heading.
 */
#include "App/Settings/SettingsControls.h"

#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Controls/ViewAccessibility.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The parent must not be null, since its font is the base for the 12-point note font.
QLabel *makeSettingsNote(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ControlFonts::systemFont(parent->font(), 12));
    AdaptiveTextColor::attach(label, VeltoraColors::textSecondary);
    return label;
}

// A box width smaller than the side grows to the side. For example, side 13 with boxWidth 0 gives
// a 13 by 13 box, while boxWidth 20 keeps a box 20 wide.
SettingsSymbol::SettingsSymbol(const QString &symbol, int side, const AdaptiveColor &color, int boxWidth,
                               QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_boxWidth(std::max(boxWidth, side))
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ViewAccessibility::hide(this);
}

void SettingsSymbol::setSymbol(const QString &symbol)
{
    // An unchanged symbol returns early, so no repaint is queued.
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

QSize SettingsSymbol::sizeHint() const
{
    return {m_boxWidth, m_side};
}

void SettingsSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap pixmap = SymbolIcon::pixmap(m_symbol, QSize(m_side, m_side), m_color.resolved(palette()),
                                              devicePixelRatioF());
    // A symbol the icon lookup cannot draw gives a null pixmap, and the widget stays blank.
    if (pixmap.isNull())
        return;
    // Centres the square in whatever size the layout gave. A 20 by 13 box with side 13 draws at x
    // 3, y 0, with integer division rounding down.
    const QRect target((width() - m_side) / 2, (height() - m_side) / 2, m_side, m_side);
    painter.drawPixmap(target, pixmap);
}

SettingLabel::SettingLabel(const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_detail(new QLabel(detail, this))
{
    m_title->setFont(ControlFonts::systemFont(font(), 13, QFont::Medium));
    m_title->setObjectName(QStringLiteral("settingLabel.title"));
    m_detail->setFont(ControlFonts::systemFont(font(), 12));
    m_detail->setObjectName(QStringLiteral("settingLabel.detail"));
    m_detail->setWordWrap(true);
    // Both labels use plain text, so titles and details containing angle brackets show literally
    // rather than as rich text.
    m_detail->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    AdaptiveTextColor::attach(m_detail, VeltoraColors::textSecondary);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(m_title);
    column->addWidget(m_detail);
}

void SettingLabel::setDetail(const QString &detail)
{
    m_detail->setText(detail);
}

SettingsCard::SettingsCard(const QString &title, const QString &systemImage, QWidget *parent)
    : QFrame(parent)
    , m_heading(new QLabel(title, this))
    , m_content(new QVBoxLayout)
{
    m_heading->setObjectName(QStringLiteral("settingsCard.heading"));
    m_heading->setFont(ControlFonts::systemFont(font(), 12, QFont::DemiBold));
    AdaptiveTextColor::attach(m_heading, VeltoraColors::textSecondary);
    ViewAccessibility::markHeading(m_heading);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    auto *symbol = new SettingsSymbol(systemImage, 13, VeltoraColors::textSecondary, 0, this);
    // A symbol the table lacks would leave an empty gap before the title.
    symbol->setVisible(!SymbolIcon::themeName(systemImage).isEmpty());
    header->addWidget(symbol);
    header->addWidget(m_heading, 1);

    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addLayout(header);
    // Nesting m_content here gives an owner to the layout that was created without a parent in the
    // initializer, and places it under the header.
    column->addLayout(m_content);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a point puts the one-point outline on pixel centres, so its outer half is
    // not clipped at the widget's edges.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.fillPath(path, VeltoraColors::elevatedCardBackground.resolved(palette()));
    painter.setPen(QPen(VeltoraColors::strokeSoft.resolved(palette()), 1));
    painter.drawPath(path);
}

// The tint argument is used only for destructive rows; every other row uses the heading colour
// instead.
SettingsActionRow::SettingsActionRow(const QString &title, const QString &subtitle, const QString &buttonTitle,
                                     const AdaptiveColor &tint, bool isDestructive, QWidget *parent)
    : QWidget(parent)
    , m_label(new SettingLabel(title, subtitle, this))
    , m_button(new QPushButton(buttonTitle, this))
    , m_tint(isDestructive ? tint : VeltoraColors::textHeading)
{
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_button->setAccessibleDescription(subtitle);
    applyTint();
    connect(m_button, &QPushButton::clicked, this, &SettingsActionRow::triggered);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(m_label, 1);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
}

void SettingsActionRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The resolved colour depends on the palette. A palette change, or a move to a new parent that
    // can bring a different palette, therefore applies the tint again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyTint();
}

void SettingsActionRow::applyTint()
{
    // Only the enabled states take the tint, so a disabled button still looks disabled.
    const QColor color = m_tint.resolved(palette());
    QPalette buttonPalette = m_button->palette();
    // Returning when both groups already match avoids a needless setPalette on the button.
    if (buttonPalette.color(QPalette::Active, QPalette::ButtonText) == color
        && buttonPalette.color(QPalette::Inactive, QPalette::ButtonText) == color)
        return;
    buttonPalette.setColor(QPalette::Active, QPalette::ButtonText, color);
    buttonPalette.setColor(QPalette::Inactive, QPalette::ButtonText, color);
    m_button->setPalette(buttonPalette);
}

SettingsDivider::SettingsDivider(QWidget *parent)
    : QWidget(parent)
{
    // Fixed at one point high while expanding sideways, so the divider spans the card's width.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VeltoraColors::strokeSoft.resolved(palette()));
}
