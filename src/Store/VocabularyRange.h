#pragma once

#include <QString>

#include <optional>

// The vocabulary of the full-text index, and the cache copied from it, are grouped by a
// term's first Unicode scalar. SQLite compares text as UTF-8 bytes, which orders terms by
// code point, so the terms that begin with a scalar are exactly those from the scalar
// itself up to (not including) the next scalar.
namespace VocabularyRange {

// The first Unicode scalar of the text; absent for empty text. A lone surrogate, which no
// vocabulary term can hold, reads as U+FFFD.
std::optional<char32_t> firstScalar(const QString &text);

// The number of Unicode scalars, which is what SQLite's length() counts for text.
qsizetype scalarCount(const QString &text);

// The scalar as one-character text.
QString text(char32_t scalar);

// The one-character text of the scalar that follows, skipping the surrogate range (after
// U+D7FF comes U+E000); absent after U+10FFFF, whose terms run to the end.
std::optional<QString> upperBound(char32_t scalar);

}
