#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The content transfer encodings of MIME bodies (RFC 2045) and the two encodings of
// encoded words in header fields (RFC 2047). Every function works on bytes and yields
// bytes: the character set is applied afterwards.
namespace MIMETransferEncoding {

// Base64 (RFC 4648 alphabet) with every byte outside the alphabet ignored, line breaks
// included; nothing when what is left is still not base64 (padding in the middle, say).
std::optional<QByteArray> decodeBase64(QByteArrayView encoded);

// Quoted-printable: "=" at a line's end joins the lines (a soft break, LF or CR LF, with
// spaces or tabs allowed before it); "=" with exactly two hexadecimal digits is that byte;
// every other byte, 8-bit ones included, stands for itself.
QByteArray decodeQuotedPrintable(QByteArrayView encoded);

// The "Q" encoding of an encoded word: as quoted-printable without soft breaks, and "_" is
// a space.
QByteArray decodeEncodedWordQ(QByteArrayView encoded);

}
