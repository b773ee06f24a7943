/*
 * Builds the empty-state placeholder from three child labels stacked between two stretches, so
 * they sit in the vertical middle. The title and subtitle are stored, shown, and exposed as
 * accessible name and description together. The setters emit only on a real change. The symbol
 * pixmap comes from the widget's font and the subtitle colour from its palette, so changeEvent
 * redoes each when its source changes.
 */
#include "App/Views/Results/DesktopEmptyStateView.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/Views/Controls/WrappingLabel.h"
#include "App/VeltoraColors.h"

#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString symbolName = QStringLiteral("doc.text.magnifyingglass");
constexpr qreal symbolPointSize = 34;

}

QColor DesktopEmptyStateView::symbolColor()
{
    return QColor::fromRgbF(0.25f, 0.55f, 0.85f);
}

DesktopEmptyStateView::DesktopEmptyStateView(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_symbol(new QLabel(this))
    , m_titleLabel(new QLabel(title, this))
    , m_subtitleLabel(new WrappingLabel(subtitle, this))
{
    // The children are merged into this one element, whose name and description are set at the end
    // of the constructor.
    ViewAccessibility::combineChildren(this);
    setObjectName(QStringLiteral("emptyState"));
    m_symbol->setObjectName(QStringLiteral("emptyState.symbol"));
    m_symbol->setAlignment(Qt::AlignCenter);
    showSymbol();

    m_titleLabel->setObjectName(QStringLiteral("emptyState.title"));
    // The title is 22-point demi-bold plain text, so markup in a title shows literally, and it
    // wraps within the width given.
    m_titleLabel->setFont(ControlFonts::systemFont(font(), 22, QFont::DemiBold));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setTextFormat(Qt::PlainText);

    m_subtitleLabel->setObjectName(QStringLiteral("emptyState.subtitle"));
    m_subtitleLabel->setFont(ControlFonts::systemFont(font(), 15));
    // The width is capped and the label centred, so long explanations wrap into a narrow column.
    m_subtitleLabel->setMaximumWidth(subtitleMaximumWidth);
    showSubtitleColor();

    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(12);
    stack->addStretch();
    stack->addWidget(m_symbol, 0, Qt::AlignHCenter);
    stack->addWidget(m_titleLabel);
    stack->addWidget(m_subtitleLabel, 0, Qt::AlignHCenter);
    stack->addStretch();

    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

void DesktopEmptyStateView::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    m_titleLabel->setText(title);
    setAccessibleName(title);
    emit titleChanged();
}

void DesktopEmptyStateView::setSubtitle(const QString &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    m_subtitleLabel->setText(subtitle);
    setAccessibleDescription(subtitle);
    emit subtitleChanged();
}

void DesktopEmptyStateView::showSymbol()
{
    // The symbol is as large as a letter of the symbol font size.
    const int side = QFontInfo(ControlFonts::systemFont(font(), symbolPointSize)).pixelSize();
    // Rendered at the device pixel ratio for high-density screens, while the label stays fixed at
    // the logical side.
    m_symbol->setPixmap(SymbolIcon::pixmap(symbolName, QSize(side, side), symbolColor(), devicePixelRatioF()));
    m_symbol->setFixedSize(side, side);
}

void DesktopEmptyStateView::showSubtitleColor()
{
    QPalette subtitlePalette = m_subtitleLabel->palette();
    // textSecondary is resolved against the view's own palette, so a palette change gives the
    // matching light or dark value; only the subtitle's palette is altered.
    subtitlePalette.setColor(QPalette::WindowText, VeltoraColors::textSecondary.resolved(palette()));
    m_subtitleLabel->setPalette(subtitlePalette);
}

void DesktopEmptyStateView::changeEvent(QEvent *event)
{
    // Each change redoes only what depends on it, before the base class handles the event.
    if (event->type() == QEvent::FontChange)
        showSymbol();
    else if (event->type() == QEvent::PaletteChange)
        showSubtitleColor();
    QWidget::changeEvent(event);
}
