/*
 * Turns a header field value into readable text by scanning for "=?" and trying to parse an
 * encoded word at each one; a candidate that does not parse is skipped and stays part of the
 * surrounding raw text. Decoded words wait in one pending word. That word grows while the next
 * word has the same lower-cased character set and only linear white space lies between them, and
 * it is converted once a different word, real text or the end of the value arrives. Raw text goes
 * through the guessing decoder, and a word whose character set fails strict decoding falls back to
 * the same guess.
 */
#include "Extractors/MIMEHeaderDecoder.h"

#include "Extractors/MIMECharset.h"
#include "Extractors/MIMETransferEncoding.h"

#include <QByteArray>

#include <algorithm>
#include <optional>

namespace MIMEHeaderDecoder {
namespace {

// RFC 2047 allows 75 characters for a whole encoded word; mailers that overrun it stay far
// below these, and the bounds keep a hostile value of megabytes from being rescanned from
// every "=?" in it.
constexpr qsizetype longestCharset = 64;
constexpr qsizetype longestEncodedText = 1024;

struct EncodedWord {
    QByteArray charset;
    QByteArray bytes;
    // Just past the closing "?=".
    qsizetype end = 0;
};

bool isLinearWhiteSpace(char character)
{
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

bool containsWhiteSpace(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), isLinearWhiteSpace);
}

// The encoded word that begins at position ("=?"), or nothing when none does.
std::optional<EncodedWord> encodedWordAt(QByteArrayView value, qsizetype position)
{
    const qsizetype charsetStart = position + 2;
    const QByteArrayView charsetWindow
        = value.sliced(charsetStart, std::min(longestCharset + 1, value.size() - charsetStart));
    const qsizetype charsetLength = charsetWindow.indexOf('?');
    if (charsetLength <= 0)
        return std::nullopt;
    const qsizetype encodingAt = charsetStart + charsetLength + 1;
    // The encoding letter must be followed by "?". For example, "=?utf-8?Q?" at position 0 gives
    // charsetStart 2, charsetLength 5 and encodingAt 8; value[9] is "?" and the text starts at 10.
    if (encodingAt + 1 >= value.size() || value[encodingAt + 1] != '?')
        return std::nullopt;
    const char encoding = value[encodingAt];
    const qsizetype textStart = encodingAt + 2;
    const QByteArrayView textWindow
        = value.sliced(textStart, std::min(longestEncodedText + 2, value.size() - textStart));
    // The window of 1026 bytes finds a "?=" that starts no later than offset 1024, so the encoded
    // text is at most 1024 bytes.
    const qsizetype textLength = textWindow.indexOf("?=");
    if (textLength < 0)
        return std::nullopt;
    QByteArrayView charset = charsetWindow.first(charsetLength);
    const QByteArrayView text = textWindow.first(textLength);
    // White space inside either part means this "=?" opens no word; the caller then searches again
    // from one byte further on.
    if (containsWhiteSpace(charset) || containsWhiteSpace(text))
        return std::nullopt;
    // RFC 2231 lets a language follow the character set: "utf-8*en".
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset = charset.first(star);

    EncodedWord word;
    // Lower-cased so that words labelled "UTF-8" and "utf-8" count as one set when joining.
    word.charset = charset.toByteArray().toLower();
    word.end = textStart + textLength + 2;
    if (encoding == 'Q' || encoding == 'q') {
        word.bytes = MIMETransferEncoding::decodeEncodedWordQ(text);
    } else if (encoding == 'B' || encoding == 'b') {
        // Base64 text that fails to decode rejects the whole word, while Q text always decodes.
        std::optional<QByteArray> decoded = MIMETransferEncoding::decodeBase64(text);
        if (!decoded)
            return std::nullopt;
        word.bytes = std::move(*decoded);
    } else {
        return std::nullopt;
    }
    return word;
}

QString decodeWords(const EncodedWord &words)
{
    if (std::optional<QString> text = MIMECharset::decode(words.bytes, words.charset))
        return *text;
    return MIMECharset::decodeGuessing(words.bytes);
}

}

QString decode(QByteArrayView value)
{
    QString result;
    // Encoded words seen since the last text between words, joined while their character
    // set stays the same.
    std::optional<EncodedWord> pending;
    qsizetype literalStart = 0;
    qsizetype position = value.indexOf("=?");
    while (position >= 0) {
        std::optional<EncodedWord> word = encodedWordAt(value, position);
        if (!word) {
            position = value.indexOf("=?", position + 1);
            continue;
        }
        const qsizetype wordEnd = word->end;
        const QByteArrayView literal = value.sliced(literalStart, position - literalStart);
        // An empty literal counts as white space too. So "=?utf-8?Q?a?= =?utf-8?Q?b?=" joins into
        // the bytes "ab", which are decoded once, and the space is dropped.
        const bool betweenWords = pending && std::all_of(literal.begin(), literal.end(), isLinearWhiteSpace);
        if (betweenWords && pending->charset == word->charset) {
            pending->bytes += word->bytes;
        } else {
            if (pending)
                result += decodeWords(*pending);
            // White space between two words of different character sets is dropped. Any other
            // literal is emitted after the flushed pending word, which keeps the original order.
            if (!betweenWords)
                result += MIMECharset::decodeGuessing(literal);
            pending = std::move(word);
        }
        // Scanning resumes after the word, so its contents are never searched for "=?" again.
        literalStart = wordEnd;
        position = value.indexOf("=?", literalStart);
    }
    if (pending)
        result += decodeWords(*pending);
    // The text after the last word, or the whole value when no word parsed.
    result += MIMECharset::decodeGuessing(value.sliced(literalStart));
    return result;
}

}
