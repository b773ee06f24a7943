#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The encodings that text files are read in, and strict decoding: bytes that are not
// valid in an encoding give nothing rather than replacement characters, so a caller can
// tell a wrong guess from the right one and try the next.
enum class TextEncoding {
    utf32LittleEndian,
    utf32BigEndian,
    utf16LittleEndian,
    utf16BigEndian,
    utf8,
    windows1252,
    isoLatin1,
};

// Validity, per encoding:
//   UTF-8     shortest forms only; no surrogates, nothing above U+10FFFF, no cut sequence.
//   UTF-16    an even byte count; every surrogate in a high-low pair.
//   UTF-32    a byte count divisible by 4; no surrogates, nothing above U+10FFFF.
//   Windows-1252  every byte but 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which it leaves undefined.
//   ISO Latin-1   every byte (each is the code point of the same number).
// A byte-order mark is not special here: the caller removes it.
std::optional<QString> decodeText(QByteArrayView bytes, TextEncoding encoding);
