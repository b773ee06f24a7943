#pragma once

#include "Extractors/IndexTextBuilder.h"

#include <QByteArrayView>
#include <QString>

// The text of an HTML document, read in-process with libxml2's HTML parser (in the XML
// module) in its forgiving mode (any tag soup gives text), never fetching anything. Script and style
// content, comments and markup are left out; block elements, line breaks and table cells
// keep words apart, inline elements do not ("<b>bo</b>ld" is one word).
//
// The character set: a byte-order mark (UTF-8, UTF-16 of either order), else the charset
// a meta element declares in the first 1,024 bytes (Web rules: ISO-8859-1 and US-ASCII
// read as Windows-1252), else UTF-8 when every byte fits it, else Windows-1252 or
// Latin-1. A declared set the bytes do not fit is guessed like an undeclared one.
namespace HTMLTextReader {

// truncated says bytes are the start of a longer file; a character cut at their end is
// then dropped. Throws ExtractionError "Unsupported text encoding or binary content" for
// a document holding U+0000, which no HTML page does and every binary file soon does, and
// ExtractionError when the XML module cannot be loaded.
IndexTextBuilder read(QByteArrayView bytes, bool truncated, qsizetype unitLimit = IndexTextBuilder::standardUnitLimit);

// The document as text, decoded by the rules above. Throws as read does.
QString decode(QByteArrayView bytes, bool truncated);

}
