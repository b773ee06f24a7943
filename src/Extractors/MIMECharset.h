#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The character sets that mail names in a charset parameter or an encoded word. Decoding
// is strict, so a caller can tell a wrong label from a right one and fall back to guessing.
namespace MIMECharset {

// The bytes as text in the named character set (IANA names and their aliases, letter case
// ignored), or nothing when the name is unknown or malformed or the bytes are not valid in
// that set. UTF-8 loses a leading byte-order mark. Following the Web's encoding rules,
// ISO-8859-1 and its aliases read as Windows-1252 (whose extra characters mail labelled
// Latin-1 carries in practice), with Latin-1 for the five bytes Windows-1252 leaves
// undefined. US-ASCII takes bytes below 0x80 only.
std::optional<QString> decode(QByteArrayView bytes, QByteArrayView charset);

// Bytes of unknown encoding, as best as can be: UTF-8 when they are valid UTF-8, else
// Windows-1252, else Latin-1 (which takes every byte). Never fails.
QString decodeGuessing(QByteArrayView bytes);

}
