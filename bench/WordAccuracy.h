#pragma once

#include <QString>
#include <QStringList>

// How many words of a known text an extraction brings back, for the OCR accuracy checks.
namespace WordAccuracy {

// The text's words split at white space, in order.
QStringList words(const QString &text);

// Words as a reader would judge them: surrounding punctuation does not make a word wrong.
QStringList bareWords(const QString &text);

// How many reference words come back in order: the longest common subsequence.
qsizetype matchedWords(const QStringList &reference, const QStringList &found);

}
