#pragma once

#include <QtGlobal>

// A stretch of a shown text, counted in UTF-16 code units as QString and the text layout
// count them, so a range found in a copy of the text addresses the same characters on screen.
struct PreviewTextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const PreviewTextRange &) const = default;
};
