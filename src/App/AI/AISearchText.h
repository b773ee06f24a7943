#pragma once

#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

// Text rules that every step of the AI search shares: how a request's spaces are
// normalised, which characters quote, and when two texts count as the same. Two texts
// are the same when they are canonically equivalent, so "é" typed as e + U+0301 finds
// the word list's "é" and is kept only once beside it. Pure; any thread.
namespace AISearchText {

// NUL characters become spaces, every run of white space one space, none at either end.
QString spaceNormalized(QStringView text);

// The straight double quote and the curly quotes “ and ”: each opens and closes a phrase.
bool isQuoteCharacter(QChar character);
// The text with quote characters cut from both ends.
QString trimmingQuoteCharacters(QStringView text);
// The text between straight double quotes: the form in which generated queries quote a
// phrase. Every quote character in it is deleted, since the query language reads the curly
// ones as quotes too, and so are marks at its ends that would join a quote into one
// character with them.
QString straightQuoted(QStringView text);

// The form under which texts are compared and hashed: canonically composed.
QString comparisonKey(const QString &text);
// The lower-cased comparison key, for the word lists, which are compared in lower case.
QString lowerCaseKey(const QString &text);
// A set of texts by their comparison keys.
QSet<QString> keySet(const QStringList &texts);

// Each text once, at its first occurrence, in input order; letter case matters.
QStringList orderedUnique(const QStringList &texts);

// A user-perceived character is a letter when its first code point is a letter, numeric
// when its first code point has a numeric value (digits, numerals, fractions, numeric
// ideographs).
bool isLetter(QStringView character);
bool isNumeric(QStringView character);
bool isLetterOrNumeric(QStringView character);
bool isUpperCaseLetter(QStringView character);
bool containsNumeric(QStringView text);

// The count of UTF-8 bytes the text takes.
qsizetype utf8Length(QStringView text);

}
