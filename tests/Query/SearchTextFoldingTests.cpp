#include "Query/CaseDiacriticFolding.h"
#include "Query/SearchTextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(SearchTextFolding, FoldsCaseDiacriticsAndQuotationMarksButNoOtherPunctuation)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("O\u2019Brien"), QStringLiteral("o'brien")},
        {QStringLiteral("o\u02BCbrien"), QStringLiteral("o'brien")},
        {QStringLiteral("\u201CFinal Notice\u201D"), QStringLiteral("\"final notice\"")},
        {QStringLiteral("\u201Eja\u201C"), QStringLiteral("\"ja\"")},
        {QStringLiteral("\u00C9COLE"), QStringLiteral("ecole")},
        {QStringLiteral("r\u00e9sum\u00e9"), QStringLiteral("resume")},
        {QStringLiteral("C++"), QStringLiteral("c++")},
        {QStringLiteral("$100"), QStringLiteral("$100")},
        {QStringLiteral("\u00ABoui\u00BB"), QStringLiteral("\u00ABoui\u00BB")},
        {QStringLiteral("new-york"), QStringLiteral("new-york")},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(foldSearchText(text), expected) << text.toStdString();
}

// The fold as one ICU pass over the whole text, which folding piece by piece must
// reproduce wherever the pieces begin.
QString foldedInOnePass(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString folded(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString decomposed = icu::Normalizer2::getNFDInstance(status)->normalize(folded, status);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length(); i += U16_LENGTH(decomposed.char32At(i))) {
        if (u_charType(decomposed.char32At(i)) != U_NON_SPACING_MARK)
            bare.append(decomposed.char32At(i));
    }
    const icu::UnicodeString composed = icu::Normalizer2::getNFCInstance(status)->normalize(bare, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return QString(reinterpret_cast<const QChar *>(composed.getBuffer()), composed.length());
}

TEST(CaseDiacriticFolding, FoldingPieceByPieceEqualsFoldingTheWholeText)
{
    // Characters whose fold depends on their neighbours or changes their number: marks
    // that attach to an ASCII letter or compose it ("=" with U+0338 is "≠"), a mark that
    // folds to a letter (U+0345), Hangul jamo and Oriya vowel signs that compose without
    // being marks, multi-character folds, a lone surrogate, and ASCII runs on both sides
    // of the length at which a gap is folded on its own.
    const QString pieces[] = {
        QStringLiteral("a"), QStringLiteral("E"), QStringLiteral(" "), QStringLiteral("="), QStringLiteral("'"),
        QStringLiteral("\u0301"), QStringLiteral("\u0308"), QStringLiteral("\u0327"), QStringLiteral("\u0338"),
        QStringLiteral("\u0345"), QStringLiteral("\u00C9"), QStringLiteral("\u00DF"), QStringLiteral("\u1E9E"),
        QStringLiteral("\uFB01"), QStringLiteral("\u0130"), QStringLiteral("\u212A"), QStringLiteral("\u01C5"),
        QStringLiteral("\u03A3"), QStringLiteral("\u1FFC"), QStringLiteral("\u1100"), QStringLiteral("\u1161"),
        QStringLiteral("\u11A8"), QStringLiteral("\uAC00"), QStringLiteral("\u0B47"), QStringLiteral("\u0B3E"),
        QStringLiteral("\u0B57"), QStringLiteral("\u0903"), QStringLiteral("\u6F22"), QStringLiteral("\U0001F600"),
        QString(QChar(char16_t(0xD800))), QStringLiteral("\u2019"),
        QStringLiteral("Thirty-one ASCII characters ..."), QStringLiteral("Thirty-two ASCII characters ...."),
        QStringLiteral("Thirty-three ASCII characters ...."),
    };
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        ASSERT_EQ(foldCaseAndDiacritics(text), foldedInOnePass(text)) << text.toStdString();
    }
}

}
