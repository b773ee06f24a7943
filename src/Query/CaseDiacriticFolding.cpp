#include "Query/CaseDiacriticFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

bool isAscii(const QString &text)
{
    for (const QChar unit : text) {
        if (unit.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString asciiLowered(const QString &text)
{
    QString lowered = text;
    for (QChar &unit : lowered) {
        const char16_t code = unit.unicode();
        if (code >= u'A' && code <= u'Z')
            unit = QChar(char16_t(code + (u'a' - u'A')));
    }
    return lowered;
}

}

QString foldCaseAndDiacritics(const QString &text)
{
    if (isAscii(text))
        return asciiLowered(text);

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *decomposition = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *composition = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toCaseFolded();

    icu::UnicodeString folded(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    // Folding may itself produce combining marks ("İ" gives i + U+0307), so it comes
    // before the decomposition whose marks are dropped.
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString decomposed = decomposition->normalize(folded, status);
    if (U_FAILURE(status))
        return text.toCaseFolded();

    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 codePoint = decomposed.char32At(i);
        if (u_charType(codePoint) != U_NON_SPACING_MARK)
            bare.append(codePoint);
        i += U16_LENGTH(codePoint);
    }
    const icu::UnicodeString composed = composition->normalize(bare, status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    return QString(reinterpret_cast<const QChar *>(composed.getBuffer()), composed.length());
}
