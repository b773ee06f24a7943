#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The full-text tables hold stems ("arbitration" is held as "arbitr"), and FTS5 stems a
// prefix before it looks for the terms that begin with it, so a prefix that reaches past
// the stem of its word ("arbitra*") finds no term of that word. This names such terms:
// the stems, as the tables' own porter tokenizer makes them, of the words that begin with
// the prefix and end in one of the endings the stemmer takes off, which the prefix's own
// terms do not already hold. A document whose other words share one of these stems
// matches too, since the index cannot tell them apart. Any thread.
namespace PrefixStems {

// Distinct stems of at least three characters, each one FTS5 finds as the quoted word;
// empty for a prefix the tokenizer does not read as a single word.
QStringList missedStems(const QString &prefix);

// The term FTS5 looks for the beginnings of when the text is a prefix ("court" for
// "court*"), where the text is one word that the tokenizer reads as the same term when
// it is not a prefix; nothing otherwise.
std::optional<QByteArray> prefixTerm(const QString &text);

}
