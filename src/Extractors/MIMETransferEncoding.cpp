/*
 * Byte-level decoders for base64, quoted-printable and the Q form of encoded words.
 * Quoted-printable first removes soft line breaks. Then quoted-printable and Q share one escape
 * scanner, which differ only in the function applied to bytes that are not escapes: Q maps "_" to
 * a space. Base64 strips every byte outside the alphabet before Qt's strict decoder runs.
 */
#include "Extractors/MIMETransferEncoding.h"

namespace MIMETransferEncoding {
namespace {

int hexValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    // -1 marks a non-hex character, so "=G1" is not an escape.
    return -1;
}

bool isBase64Character(char character)
{
    // "=" is kept so that padding reaches Qt's decoder, which rejects it when it appears
    // mid-stream.
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
        || (character >= '0' && character <= '9') || character == '+' || character == '/' || character == '=';
}

// "=" and two hexadecimal digits at position become one byte; anything else stays.
template<typename Literal>
QByteArray decodeEscapes(QByteArrayView encoded, Literal literal)
{
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char character = encoded[i];
        // Two bytes must follow the "=". For example, "a=41" decodes to "aA", while "=4" at the
        // end stays "=4".
        if (character == '=' && i + 2 < encoded.size()) {
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.append(literal(character));
    }
    return decoded;
}

// The text with its soft line breaks taken out: "=", optional spaces or tabs, then LF or
// CR LF.
QByteArray withoutSoftBreaks(QByteArrayView encoded)
{
    QByteArray joined;
    joined.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '=') {
            qsizetype end = i + 1;
            while (end < encoded.size() && (encoded[end] == ' ' || encoded[end] == '\t'))
                ++end;
            // For "=  \r\nx", end skips the spaces to the CR, steps over it to the LF, and i jumps
            // to the LF, so only "x" is kept. A "=" followed by spaces and then other text, or by
            // a lone CR, is kept along with what follows.
            if (end < encoded.size() && encoded[end] == '\r' && end + 1 < encoded.size() && encoded[end + 1] == '\n')
                ++end;
            if (end < encoded.size() && encoded[end] == '\n') {
                i = end;
                continue;
            }
        }
        joined.append(encoded[i]);
    }
    return joined;
}

}

std::optional<QByteArray> decodeBase64(QByteArrayView encoded)
{
    QByteArray alphabet;
    alphabet.reserve(encoded.size());
    for (const char character : encoded) {
        if (isBase64Character(character))
            alphabet.append(character);
    }
    QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        std::move(alphabet), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

QByteArray decodeQuotedPrintable(QByteArrayView encoded)
{
    return decodeEscapes(withoutSoftBreaks(encoded), [](char character) { return character; });
}

QByteArray decodeEncodedWordQ(QByteArrayView encoded)
{
    return decodeEscapes(encoded, [](char character) { return character == '_' ? ' ' : character; });
}

}
