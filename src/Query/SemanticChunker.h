#pragma once

#include <QString>
#include <QStringList>

// The passages of a document that the semantic re-ranker embeds: up to three taken one
// after another from the start of its text and one sampled from the middle of the rest,
// each at most 1400 user-perceived characters, cut at a paragraph, sentence or line end
// where one lies in the second half of the window. A document's embedding cost is so
// bounded whatever its length. Pure; any thread.
namespace SemanticChunker {

inline constexpr qsizetype maximumPassageLength = 1400;
// A cut earlier than this would leave passages too short to carry their topic.
inline constexpr qsizetype earliestCut = 700;
inline constexpr qsizetype leadingPassages = 3;

// The trimmed, non-empty passages of text in order: 0 to 4 of them. A passage's index in
// this list is its chunk index; the middle passage, when there is one, is always the
// fourth. Lengths and positions count user-perceived characters. A carriage return and
// line feed pair counts as one character and as a line feed, so a text written with
// either line ending is cut at the same places.
QStringList chunks(const QString &text);

// The first 8 bytes of the SHA-256 digest of the passage's UTF-8 bytes as 16 lower-case
// hexadecimal digits. A stored vector belongs to a passage only while this is unchanged.
QString textHash(const QString &passage);

}
