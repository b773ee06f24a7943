#pragma once

#include "Query/MessageFileHeader.h"

#include <QString>

// The header of a message file's stored text read over the whole text, and the from: and
// to: comparison folding each value at every call: the reference that the search's own
// reading, from a head of the text and kept per revision, must answer alike.
namespace ReferenceMessageHeader {

MessageFileHeader of(QStringView storedText);

// Whether the sender (or, without `sender`, one of the recipients) holds the term, both
// folded by foldSearchText.
bool holds(QStringView storedText, bool sender, const QString &term);

}
