/*
 * Tests normalising a list of file-type filters. canonicalTypes trims every kind of white space,
 * drops blanks, upper-cases, removes repeats and sorts. plainTextLess compares texts by code point
 * after composing them, so decomposed and precomposed accents compare equal and characters beyond
 * the Basic Multilingual Plane sort after it. sortInPlainTextOrder applies that order to a list
 * without moving equal entries.
 */
#include "Model/FileTypeFilterNormalizer.h"

#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FileTypeFilterNormalizer, CanonicalTypesAreTrimmedUpperCaseUniqueAndSorted)
{
    struct Case {
        const char *name;
        QStringList types;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"blanks and case repeats go",
         {QStringLiteral(" pdf"), QStringLiteral("PDF"), QString(), QStringLiteral("docx ")},
         {QStringLiteral("DOCX"), QStringLiteral("PDF")}},
        {"white space of every kind is trimmed",
         {QStringLiteral("\t\ntxt\r\n"), QStringLiteral("\u00A0Txt\u2028"), QStringLiteral(" \n ")},
         {QStringLiteral("TXT")}},
        {"ASCII sorts byte-wise",
         {QStringLiteral("xlsx"), QStringLiteral("7z"), QStringLiteral("c++"), QStringLiteral("c"),
          QStringLiteral("a_b")},
         {QStringLiteral("7Z"), QStringLiteral("A_B"), QStringLiteral("C"), QStringLiteral("C++"),
          QStringLiteral("XLSX")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(FileTypeFilterNormalizer::canonicalTypes(test.types), test.expected);
    }
}

TEST(FileTypeFilterNormalizer, PlainTextOrderComparesCodePointsOfComposedTexts)
{
    const QString decomposedE = QStringLiteral("e\u0301");
    const QString precomposedE = QStringLiteral("\u00E9");
    // Fullwidth A is the last character here inside the Basic Multilingual Plane, and the emoji
    // lies beyond it.
    const QString fullwidthA = QStringLiteral("\uFF21");
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char *name;
        QString less;
        QString greater;
    };
    const std::vector<Case> cases = {
        {"ASCII", QStringLiteral("DOC"), QStringLiteral("DOCX")},
        {"upper case before lower case", QStringLiteral("Z"), QStringLiteral("a")},
        // By UTF-16 units the surrogate pair (D83D) would come first.
        {"beyond the Basic Multilingual Plane after its end", fullwidthA, emoji},
        // Decomposed, the e would sort before f.
        {"a combining accent composes first", QStringLiteral("f"), decomposedE},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(FileTypeFilterNormalizer::plainTextLess(test.less, test.greater));
        EXPECT_FALSE(FileTypeFilterNormalizer::plainTextLess(test.greater, test.less));
    }
    EXPECT_FALSE(FileTypeFilterNormalizer::plainTextLess(decomposedE, precomposedE));
    EXPECT_FALSE(FileTypeFilterNormalizer::plainTextLess(precomposedE, decomposedE));

    QStringList texts = {emoji, decomposedE, QStringLiteral("f"), fullwidthA, QStringLiteral("F"), precomposedE};
    // F comes before f because upper case sorts first, both spellings of é follow f, and then come
    // the fullwidth A and the emoji.
    FileTypeFilterNormalizer::sortInPlainTextOrder(texts);
    // The two spellings of é are equal in the order and keep their places.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("F"), QStringLiteral("f"), decomposedE, precomposedE, fullwidthA,
                                  emoji}));
}

}
