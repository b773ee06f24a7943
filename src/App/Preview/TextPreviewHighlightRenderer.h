#pragma once

#include "TextPreviewHighlights.h"

#include <optional>

class PreviewTextView;

// Paints the highlights of the text preview without touching its text: they are extra
// selections of the view, made only for the blocks the viewport shows and made again when
// it shows others, so a long document with thousands of hits costs no more to draw than
// a short one, and replacing every highlight is one repaint.
class TextPreviewHighlightRenderer {
public:
    const TextPreviewHighlights &highlights() const { return m_highlights; }
    std::optional<PreviewTextRange> activeMatch() const { return m_activeMatch; }

    // Replaces the highlights and forgets the current match: callers select it again.
    void setHighlights(TextPreviewHighlights highlights, PreviewTextView *view);
    // Makes range the current match; the same one again changes nothing.
    void select(std::optional<PreviewTextRange> range, PreviewTextView *view);
    // Paints what the view now shows.
    void refresh(PreviewTextView *view) const;

private:
    TextPreviewHighlights m_highlights;
    std::optional<PreviewTextRange> m_activeMatch;
};
