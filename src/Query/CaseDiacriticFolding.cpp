#include "Query/CaseDiacriticFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

// ICU folds one piece in a handful of calls whose set-up costs about as much as a few
// dozen characters; an ASCII gap shorter than this between two pieces is folded with
// them rather than on its own.
constexpr qsizetype shortestSeparateGap = 32;

bool isAscii(QChar unit)
{
    return unit.unicode() < 0x80;
}

void appendAsciiLowered(QString &into, QStringView text)
{
    const qsizetype start = into.size();
    into.resize(start + text.size());
    char16_t *out = reinterpret_cast<char16_t *>(into.data()) + start;
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        *out++ = code >= u'A' && code <= u'Z' ? char16_t(code + (u'a' - u'A')) : code;
    }
}

void appendIcuFolded(QString &into, QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *decomposition = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *composition = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        into += text.toString().toCaseFolded();
        return;
    }

    icu::UnicodeString folded(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    // Folding may itself produce combining marks ("İ" gives i + U+0307), so it comes
    // before the decomposition whose marks are dropped.
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString decomposed = decomposition->normalize(folded, status);
    if (U_FAILURE(status)) {
        into += text.toString().toCaseFolded();
        return;
    }

    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 codePoint = decomposed.char32At(i);
        if (u_charType(codePoint) != U_NON_SPACING_MARK)
            bare.append(codePoint);
        i += U16_LENGTH(codePoint);
    }
    const icu::UnicodeString composed = composition->normalize(bare, status);
    if (U_FAILURE(status)) {
        into += text.toString().toCaseFolded();
        return;
    }
    into.append(reinterpret_cast<const QChar *>(composed.getBuffer()), composed.length());
}

}

QString foldCaseAndDiacritics(const QString &text)
{
    // The fold of a text is the folds of its pieces laid end to end when every piece
    // after the first begins with an ASCII character: case folding maps code point by
    // code point, and canonical reordering and composition stop at an ASCII character,
    // which has combining class 0 and composes with nothing before it. A mark may still
    // attach to the ASCII character before it, so each stretch of other characters is
    // folded together with that one. Plain ASCII, most of a typical document, then only
    // lowers its letters.
    QString folded;
    folded.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype done = 0;
    while (done < size) {
        qsizetype wide = done;
        while (wide < size && isAscii(text[wide]))
            ++wide;
        if (wide == size)
            break;
        const qsizetype pieceStart = wide > done ? wide - 1 : wide;
        appendAsciiLowered(folded, QStringView(text).sliced(done, pieceStart - done));

        qsizetype pieceEnd = wide;
        while (true) {
            while (pieceEnd < size && !isAscii(text[pieceEnd]))
                ++pieceEnd;
            qsizetype next = pieceEnd;
            while (next < size && isAscii(text[next]) && next - pieceEnd < shortestSeparateGap)
                ++next;
            if (next == size || isAscii(text[next]))
                break;
            pieceEnd = next;
        }
        appendIcuFolded(folded, QStringView(text).sliced(pieceStart, pieceEnd - pieceStart));
        done = pieceEnd;
    }
    appendAsciiLowered(folded, QStringView(text).sliced(done));
    return folded;
}
