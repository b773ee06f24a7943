#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// The full-text tables' own tokenizer ("porter unicode61 remove_diacritics 2"), run
// outside any table: the terms the index makes of a text, and where in the text each
// one comes from. Any thread; calls are serialised.
namespace IndexTokenizer {

// Called per term of the text in order with the term and the UTF-8 byte range of the
// text it was made of; a term FTS5 flags as colocated with the one before is left out.
using Visitor = std::function<void(QByteArrayView term, int startByte, int endByte)>;

// False when the tokenizer is not available.
bool visitTerms(QByteArrayView text, const Visitor &visit);

// The term of a text that is one word, as a query reads it (as a prefix when `prefix`);
// empty for any other text.
QByteArray stem(const QByteArray &word, bool prefix = false);

// Whether the index makes any term at all of the text: an emoji, a punctuation mark or a
// symbol alone makes none, so nothing can ever match it.
bool makesTerms(const QString &text);

}
