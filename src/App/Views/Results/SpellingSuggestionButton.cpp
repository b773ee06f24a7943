/*
 * Draws "Did you mean S?" as one line of link-coloured text in three runs, with the suggestion in
 * a semibold italic face between two plain ones, and sizes itself to fit them. setSuggestion
 * replaces the sentence and the accessible name, then asks for a new layout and a repaint.
 * sizeHint and paintEvent measure the same three runs in the same fonts and with the same insets,
 * so the hint matches what is painted.
 */
#include "App/Views/Results/SpellingSuggestionButton.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

const QString before = QStringLiteral("Did you mean ");
const QString after = QStringLiteral("?");
// Padding around the text on each side, shared by sizeHint, minimumSizeHint and paintEvent.
constexpr int horizontalInset = 14;
constexpr int verticalInset = 8;

}

SpellingSuggestionButton::SpellingSuggestionButton(QWidget *parent)
    : StyledButton(QString(), parent)
{
    setObjectName(QStringLiteral("spellingSuggestionLine"));
    setHint(QStringLiteral("Searches again with the corrected spelling"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpellingSuggestionButton::setSuggestion(const QString &suggestion)
{
    // Setting the same suggestion again costs no relayout or repaint.
    if (suggestion == m_suggestion)
        return;
    m_suggestion = suggestion;
    // The button's text holds the whole sentence so that the accessible name reads it as one, but
    // the painting draws the runs from m_suggestion instead.
    setText(before + suggestion + after);
    setAccessibleName(text());
    // The width hint depends on the suggestion, so the layout must ask for it again.
    updateGeometry();
    update();
}

QFont SpellingSuggestionButton::plainFont() const
{
    return ControlFonts::systemFont(font(), 12);
}

QFont SpellingSuggestionButton::suggestionFont() const
{
    QFont font = ControlFonts::systemFont(this->font(), 12, QFont::DemiBold);
    font.setItalic(true);
    return font;
}

QSize SpellingSuggestionButton::sizeHint() const
{
    const QFontMetrics plain(plainFont());
    // Each run is measured in its own font. Example: runs of 80, 40 and 6 pixels give 126, plus 28
    // for the insets, so the hint is 154 wide.
    const int width = plain.horizontalAdvance(before) + QFontMetrics(suggestionFont()).horizontalAdvance(m_suggestion)
                      + plain.horizontalAdvance(after);
    return {width + 2 * horizontalInset, plain.height() + 2 * verticalInset};
}

QSize SpellingSuggestionButton::minimumSizeHint() const
{
    // Only the insets are required, so the line may be laid out narrower than its text.
    return {2 * horizontalInset, sizeHint().height()};
}

void SpellingSuggestionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(VeltoraColors::textLink().resolved(palette()));
    const QRect line = rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    int x = line.left();
    const auto run = [&](const QFont &font, const QString &text) {
        painter.setFont(font);
        // Each run's box starts where the previous run ended and reaches to the right inset, so
        // text is laid out only up to that edge. x then advances by the run's measured width.
        painter.drawText(QRect(x, line.top(), line.right() + 1 - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
        x += QFontMetrics(font).horizontalAdvance(text);
    };
    run(plainFont(), before);
    run(suggestionFont(), m_suggestion);
    run(plainFont(), after);
    // The ring is drawn last so that the text does not cover it.
    if (hasFocus())
        paintFocusRing(painter, 4);
}
