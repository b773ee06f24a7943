/*
 * Decodes bytes in one named encoding into a QString, strictly: each decoder returns nothing at
 * the first malformed sequence rather than substituting a character. Latin-1 is the exception,
 * since it accepts any byte. Each decoder sizes a Utf16Writer to the most UTF-16 units its input
 * could produce, writes unit by unit without checks, and then trims the string to what was
 * written.
 */
#include "Extractors/TextEncoding.h"

#include <array>
#include <cstdint>

namespace {

constexpr char32_t maximumCodePoint = 0x10FFFF;

bool isSurrogate(char32_t codePoint)
{
    return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

// Writes through a pointer into a buffer sized for the longest possible result, then
// trims: a 2 MB file is decoded up to six times and must not pay a capacity check per
// character.
class Utf16Writer {
public:
    // The capacity must be an upper bound on the units written, because unit never checks it.
    explicit Utf16Writer(qsizetype capacity)
        : m_text(capacity, Qt::Uninitialized)
        , m_start(reinterpret_cast<char16_t *>(m_text.data()))
        , m_out(m_start)
    {
    }

    void unit(char16_t value) { *m_out++ = value; }

    void codePoint(char32_t value)
    {
        if (value < 0x10000) {
            unit(char16_t(value));
        } else {
            // Above the Basic Multilingual Plane, the value splits into a surrogate pair. For
            // example, U+1F600 becomes 0xF600 after the subtraction; 0xF600 >> 10 = 0x3D gives
            // 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
            value -= 0x10000;
            unit(char16_t(0xD800 + (value >> 10)));
            unit(char16_t(0xDC00 + (value & 0x3FF)));
        }
    }

    QString take()
    {
        // The unused tail of the buffer is cut off before the string is moved out, so the writer
        // must not be used after take.
        m_text.truncate(m_out - m_start);
        return std::move(m_text);
    }

private:
    QString m_text;
    char16_t *m_start;
    char16_t *m_out;
};

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const qsizetype size = bytes.size();
    // One unit per input byte is enough: sequences of one, two or three bytes give one UTF-16
    // unit, and four bytes give two.
    Utf16Writer writer(size);
    qsizetype index = 0;
    while (index < size) {
        const std::uint8_t lead = data[index];
        if (lead < 0x80) {
            writer.unit(lead);
            ++index;
            continue;
        }
        // The second byte's range carries the rules against overlong forms (E0, F0),
        // surrogates (ED) and code points above U+10FFFF (F4); later bytes are plain
        // continuation bytes.
        qsizetype length = 0;
        std::uint8_t secondLow = 0x80;
        std::uint8_t secondHigh = 0xBF;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            if (lead == 0xE0)
                secondLow = 0xA0;
            else if (lead == 0xED)
                secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0)
                secondLow = 0x90;
            else if (lead == 0xF4)
                secondHigh = 0x8F;
        } else {
            // Lead bytes from 0x80 to 0xC1 and from 0xF5 to 0xFF are refused: these are stray
            // continuation bytes, overlong two-byte forms, and anything past U+10FFFF.
            return std::nullopt;
        }
        // A sequence cut off by the end of the input is malformed.
        if (size - index < length)
            return std::nullopt;
        for (qsizetype offset = 1; offset < length; ++offset) {
            const std::uint8_t continuation = data[index + offset];
            const std::uint8_t low = offset == 1 ? secondLow : 0x80;
            const std::uint8_t high = offset == 1 ? secondHigh : 0xBF;
            if (continuation < low || continuation > high)
                return std::nullopt;
            // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            value = (value << 6) | (continuation & 0x3F);
        }
        writer.codePoint(value);
        index += length;
    }
    return writer.take();
}

std::optional<QString> decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // An odd byte count would leave half a code unit.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const qsizetype count = bytes.size() / 2;
    const auto unitAt = [data, bigEndian](qsizetype index) {
        const std::uint8_t first = data[2 * index];
        const std::uint8_t second = data[2 * index + 1];
        return bigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first);
    };
    Utf16Writer writer(count);
    for (qsizetype index = 0; index < count; ++index) {
        const char16_t unit = unitAt(index);
        // A low surrogate is valid only right after a high one, and the branch below consumes such
        // a pair together.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (index + 1 == count)
                return std::nullopt;
            const char16_t low = unitAt(index + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // A valid pair is copied as it is, so the output never has more units than the input.
            writer.unit(unit);
            writer.unit(low);
            ++index;
            continue;
        }
        writer.unit(unit);
    }
    return writer.take();
}

std::optional<QString> decodeUtf32(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 4 != 0)
        return std::nullopt;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const qsizetype count = bytes.size() / 4;
    // Each four-byte value may need a surrogate pair, so the buffer holds two units per value.
    Utf16Writer writer(2 * count);
    for (qsizetype index = 0; index < count; ++index) {
        const std::uint8_t *unit = data + 4 * index;
        const char32_t value = bigEndian
            ? (char32_t(unit[0]) << 24) | (char32_t(unit[1]) << 16) | (char32_t(unit[2]) << 8) | unit[3]
            : (char32_t(unit[3]) << 24) | (char32_t(unit[2]) << 16) | (char32_t(unit[1]) << 8) | unit[0];
        // Values above U+10FFFF or in the surrogate range are not code points that can be encoded.
        if (value > maximumCodePoint || isSurrogate(value))
            return std::nullopt;
        writer.codePoint(value);
    }
    return writer.take();
}

// The code points of bytes 0x80 to 0x9F, where Windows-1252 differs from Latin-1; 0 marks
// the five bytes it leaves undefined.
constexpr std::array<char16_t, 32> windows1252High {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::optional<QString> decodeWindows1252(QByteArrayView bytes)
{
    Utf16Writer writer(bytes.size());
    for (const char byte : bytes) {
        const auto value = std::uint8_t(byte);
        // Only bytes 0x80 to 0x9F are looked up; every other byte stands for the code point of the
        // same number, as in Latin-1.
        if (value >= 0x80 && value <= 0x9F) {
            const char16_t mapped = windows1252High[value - 0x80];
            if (mapped == 0)
                return std::nullopt;
            writer.unit(mapped);
        } else {
            writer.unit(value);
        }
    }
    return writer.take();
}

} // namespace

std::optional<QString> decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::utf32LittleEndian:
        return decodeUtf32(bytes, false);
    case TextEncoding::utf32BigEndian:
        return decodeUtf32(bytes, true);
    case TextEncoding::utf16LittleEndian:
        return decodeUtf16(bytes, false);
    case TextEncoding::utf16BigEndian:
        return decodeUtf16(bytes, true);
    case TextEncoding::utf8:
        return decodeUtf8(bytes);
    case TextEncoding::windows1252:
        return decodeWindows1252(bytes);
    case TextEncoding::isoLatin1:
        // Latin-1 maps each byte to the code point of the same value, so it never fails.
        return QString::fromLatin1(bytes);
    }
    // Reached only for a value outside the enumeration's named cases.
    return std::nullopt;
}
