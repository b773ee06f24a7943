#pragma once

#include <QStringList>
#include <QStringView>

#include <vector>

// User-perceived characters (extended grapheme clusters): the unit in which ranking and
// spelling count and compare text, so that "é" written as e + U+0301 is one character.
namespace UserCharacters {

// The characters of `text` in order, as views into it; the caller keeps `text` alive.
std::vector<QStringView> split(QStringView text);

qsizetype count(QStringView text);

// True when every UTF-16 unit of `text` is a character of its own and text is in NFC:
// below U+0300 nothing combines with its neighbour except CR LF. Lets callers skip
// boundary analysis and normalisation for the common unaccented word.
bool hasOneUnitPerCharacter(QStringView text);

// The first code point of a character (a surrogate pair read whole); 0 for an empty view.
char32_t firstCodePoint(QStringView character);

// A character is classed by its first code point's general category: letters are L*,
// numbers N*. Marks that follow a base stay with it and so never split a word.
bool isLetter(QStringView character);
bool isLetterOrNumber(QStringView character);

// Maximal runs of characters that satisfy `belongs`, as copies; the others separate runs.
QStringList runs(QStringView text, bool (*belongs)(QStringView character));

}
