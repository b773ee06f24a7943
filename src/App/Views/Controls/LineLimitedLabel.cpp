/*
 * Keeps the whole text in m_fullText and hands QLabel only the lines that fit. linesFor lays the
 * text out with QTextLayout at a given width, stops at the maximum line count and puts an ellipsis
 * on the last line when text remains. showLines applies this at the current contents width and
 * runs on each new full text, on every resize and on every font change. The label's own text is
 * thus derived, and setFullText is the way to change it. heightForWidth counts the same lines, so
 * a layout gives the label the height of exactly what it shows.
 */
#include "App/Views/Controls/LineLimitedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

LineLimitedLabel::LineLimitedLabel(int maximumLines, QWidget *parent)
    : QLabel(parent)
    , m_maximumLines(std::max(1, maximumLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void LineLimitedLabel::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    showLines();
    // The size hint depends on the text, so the layout is told to ask again.
    updateGeometry();
}

QStringList LineLimitedLabel::linesFor(int width, bool *truncated) const
{
    if (truncated)
        *truncated = false;
    // Empty text still gives one empty line, so the label keeps the height of one line rather than
    // zero.
    if (m_fullText.isEmpty())
        return {QString()};
    // A width of zero or less becomes 1, so the layout still places text, breaking anywhere if it
    // must.
    width = std::max(width, 1);
    QString text = m_fullText;
    // Newlines become line separators, so QTextLayout breaks there within one paragraph.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString shown = text.mid(line.textStart(), line.textLength());
        // Trailing separators and spaces are dropped, so they neither show nor count toward the
        // elision width.
        while (!shown.isEmpty() && (shown.back() == QChar::LineSeparator || shown.back().isSpace()))
            shown.chop(1);
        // True for the last allowed line when text continues past it. With a maximum of 2 and
        // three laid-out lines, the first is appended as it is, and the second meets size 1 with
        // text left, so it is elided and the loop stops.
        if (lines.size() == m_maximumLines - 1 && line.textStart() + line.textLength() < text.size()) {
            // The last line shown, with more text after it: it ends in an ellipsis.
            lines.append(QFontMetrics(font()).elidedText(shown + QChar(0x2026), Qt::ElideRight, width));
            if (truncated)
                *truncated = true;
            break;
        }
        lines.append(shown);
    }
    layout.endLayout();
    return lines;
}

int LineLimitedLabel::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    // Line spacing times the number of lines plus the vertical margins; 3 lines at 17-pixel
    // spacing with no margins give 51.
    return lines * QFontMetrics(font()).lineSpacing() + margins.top() + margins.bottom();
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The side margins are taken off, so lines are counted at the same contents width that
    // showLines uses.
    return heightForLines(int(linesFor(width - margins.left() - margins.right()).size()));
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    // Widest paragraph without wrapping, so at the hinted width no paragraph needs to wrap.
    for (const QString &line : m_fullText.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int width = widest + margins.left() + margins.right() + 1;
    return QSize(width, heightForWidth(width));
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // About four average characters plus the side margins, capped at the preferred width.
    const int width = QFontMetrics(font()).averageCharWidth() * 4 + margins.left() + margins.right();
    return QSize(std::min(width, sizeHint().width()), heightForLines(1));
}

void LineLimitedLabel::showLines()
{
    bool truncated = false;
    const QStringList lines = linesFor(contentsRect().width(), &truncated);
    m_truncated = truncated;
    const QString shown = lines.join(QLatin1Char('\n'));
    // QLabel::setText is called only when the shown lines actually differ from what is displayed.
    if (shown != text())
        QLabel::setText(shown);
}

void LineLimitedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showLines();
}

void LineLimitedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes both the line breaks and the line spacing, so the lines and the size
        // hint are both redone.
        showLines();
        updateGeometry();
    }
}
