/*
 * Builds a search result as a button holding a column, with the symbol and title on one line above
 * an excerpt of at most three lines. The card's size comes from that layout, so its height follows
 * its width, and it paints itself as a rounded card with a focus ring.
 */
#include "App/Help/HelpResultCard.h"

#include "App/Help/HelpCard.h"
#include "App/Help/HelpSymbolLabel.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/LineLimitedLabel.h"
#include "App/VeltoraColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Padding between the card's edge and its content, before the focus margin is added.
constexpr int inset = 14;

}

HelpResultCard::HelpResultCard(const QString &title, const QString &symbolName, const QString &excerpt,
                               QWidget *parent)
    : StyledButton(tr("Open ") + title, parent)
{
    setObjectName(QStringLiteral("help.result"));
    setAccessibleName(tr("Open ") + title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *column = new QVBoxLayout(this);
    // Each side is the inset plus the button's focus margin.
    column->setContentsMargins(inset + focusMargin, inset + focusMargin, inset + focusMargin, inset + focusMargin);
    column->setSpacing(7);

    const QFont titleFont = ControlFonts::systemFont(font(), 14, QFont::DemiBold);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    // The symbol is given the title font's line height, so it matches the title line.
    heading->addWidget(new HelpSymbolLabel(symbolName, QFontMetrics(titleFont).height(), std::nullopt, this));
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("help.result.title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(titleFont);
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);

    m_excerpt = new LineLimitedLabel(3, this);
    m_excerpt->setFullText(excerpt);
    m_excerpt->setObjectName(QStringLiteral("help.result.excerpt"));
    m_excerpt->setFont(ControlFonts::systemFont(font(), 12));
    AdaptiveTextColor::attach(m_excerpt, VeltoraColors::textSecondary);
    column->addWidget(m_excerpt);

    // Every child widget made above lets mouse events through, so a press anywhere on the card
    // reaches the button itself; layouts are not widgets and are untouched.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString HelpResultCard::excerpt() const
{
    return m_excerpt->fullText();
}

QSize HelpResultCard::sizeHint() const
{
    // Size hints come from the layout, margins included.
    return layout()->sizeHint();
}

QSize HelpResultCard::minimumSizeHint() const
{
    return layout()->minimumSize();
}

int HelpResultCard::heightForWidth(int width) const
{
    // Height for a given width comes from the layout, so the wrapped excerpt lines decide the
    // card's height.
    return layout()->totalHeightForWidth(width);
}

void HelpResultCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Background and soft stroke use radius 10, the same radius the focus ring is drawn with.
    HelpCard::paintCard(painter, shapeRect(), palette(), VeltoraColors::elevatedCardBackground, 10,
                        VeltoraColors::strokeSoft);
    paintFocusRing(painter, 10);
}
