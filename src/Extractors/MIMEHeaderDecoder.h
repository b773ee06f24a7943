#pragma once

#include <QByteArrayView>
#include <QString>

// The text of a header field value as a person reads it: encoded words (RFC 2047,
// "=?charset?B|Q?text?=") decoded in their character set, and raw 8-bit bytes read as
// UTF-8 when they are UTF-8 (RFC 6532), else as Windows-1252 or Latin-1.
namespace MIMEHeaderDecoder {

// Never fails. A malformed encoded word stays as written; the white space between two
// encoded words goes, as the RFC says; neighbouring words in one character set are joined
// before decoding, so a character split between them survives. A word whose character set
// is unknown, or whose bytes it does not fit, is read like raw bytes.
QString decode(QByteArrayView value);

}
