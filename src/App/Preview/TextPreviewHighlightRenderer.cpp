/*
 * Turns a TextPreviewHighlights value into the view's extra selections, built only for the stretch
 * the view reports as visible. setHighlights replaces the whole model and clears the current
 * match, select changes only the current match, and both end in refresh, which can also be called
 * alone when the viewport moves.
 */
#include "TextPreviewHighlightRenderer.h"

#include "PreviewHighlightPalette.h"
#include "PreviewTextView.h"

#include <QTextDocument>

namespace {

// A term takes its colour from its index in the terms list; a find match takes the stronger colour
// only when it is the current one.
QColor colorOf(const TextPreviewHighlights::Segment::Style &style)
{
    if (style.kind == TextPreviewHighlights::Segment::Style::Kind::term)
        return PreviewHighlightPalette::termColor(style.termIndex);
    return style.isActive ? PreviewHighlightPalette::activeFindMatchColor() : PreviewHighlightPalette::findMatchColor();
}

}

void TextPreviewHighlightRenderer::setHighlights(TextPreviewHighlights highlights, PreviewTextView *view)
{
    m_highlights = std::move(highlights);
    m_activeMatch.reset();
    refresh(view);
}

void TextPreviewHighlightRenderer::select(std::optional<PreviewTextRange> range, PreviewTextView *view)
{
    // Selecting the match that is already current rebuilds nothing, so repeated navigation to the
    // same match costs no repaint.
    if (range == m_activeMatch)
        return;
    m_activeMatch = range;
    refresh(view);
}

void TextPreviewHighlightRenderer::refresh(PreviewTextView *view) const
{
    // With no view there is nothing to paint, but the model and current match are still kept for
    // the next refresh.
    if (!view)
        return;
    QTextDocument *document = view->document();
    // The document ends in one paragraph separator that is no character of the text.
    const qsizetype length = document->characterCount() - 1;
    QList<QTextEdit::ExtraSelection> selections;
    // An empty document has a character count of 1 and so a length of 0; the empty list then still
    // goes to the view and clears any earlier highlights.
    if (length > 0) {
        const auto [from, to] = view->visibleTextRange();
        const QList<TextPreviewHighlights::Segment> segments =
            m_highlights.paintedSegments(from, to, length, m_activeMatch);
        selections.reserve(segments.size());
        for (const TextPreviewHighlights::Segment &segment : segments) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(document);
            selection.cursor.setPosition(int(segment.range.location));
            selection.cursor.setPosition(int(segment.range.end()), QTextCursor::KeepAnchor);
            selection.format.setBackground(colorOf(*segment.style));
            selections.append(selection);
        }
    }
    // Every extra selection is replaced at once, so segments that have scrolled out of view or
    // were painted for older highlights disappear in the same repaint.
    view->setExtraSelections(selections);
}
