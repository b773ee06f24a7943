#include "Extractors/MIMECharset.h"

#include "Extractors/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace MIMECharset {
namespace {

// IANA charset names are at most 40 characters of letters, digits and a little
// punctuation. Anything else is refused before ICU sees it: ICU reads options after a
// comma, and a name it does not know sends it looking for a converter file of that name.
constexpr qsizetype longestName = 40;

bool isPlausibleName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > longestName)
        return false;
    return std::all_of(name.begin(), name.end(), [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
            || (character >= '0' && character <= '9') || std::strchr("-_.:+", character) != nullptr;
    });
}

std::optional<QString> windows1252OrLatin1(QByteArrayView bytes)
{
    if (std::optional<QString> text = decodeText(bytes, TextEncoding::windows1252))
        return text;
    return decodeText(bytes, TextEncoding::isoLatin1);
}

std::optional<QString> ascii(QByteArrayView bytes)
{
    if (std::any_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }))
        return std::nullopt;
    return QString::fromLatin1(bytes);
}

std::optional<QString> utf8(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return decodeText(bytes, TextEncoding::utf8);
}

std::optional<QString> withConverter(UConverter *converter, QByteArrayView bytes)
{
    if (bytes.size() > std::numeric_limits<int32_t>::max() / 2)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // One byte becomes at most two UTF-16 units in every set ICU knows; a converter that
    // needs more says so, and the second attempt has the exact room.
    QString text(2 * bytes.size() + 1, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                             bytes.data(), int32_t(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(length + 1);
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        text.truncate(length);
        return text;
    }
    return std::nullopt;
}

}

std::optional<QString> decode(QByteArrayView bytes, QByteArrayView charset)
{
    if (!isPlausibleName(charset))
        return std::nullopt;
    const QByteArray name = charset.toByteArray();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name.constData(), &status), &ucnv_close);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    const char *canonical = ucnv_getName(converter.get(), &status);
    if (U_FAILURE(status) || !canonical)
        return std::nullopt;
    if (std::strcmp(canonical, "UTF-8") == 0)
        return utf8(bytes);
    if (std::strcmp(canonical, "US-ASCII") == 0)
        return ascii(bytes);
    if (std::strcmp(canonical, "ISO-8859-1") == 0)
        return windows1252OrLatin1(bytes);
    return withConverter(converter.get(), bytes);
}

QString decodeGuessing(QByteArrayView bytes)
{
    if (std::optional<QString> text = decodeText(bytes, TextEncoding::utf8))
        return *text;
    return *windows1252OrLatin1(bytes);
}

}
