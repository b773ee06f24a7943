/*
 * Checks the text helpers ranking relies on: case and diacritic folding, counting and splitting
 * user-perceived characters, runs of letters or numbers, and dropping a file name's extension.
 */
#include "Query/CaseDiacriticFolding.h"
#include "Query/FileNameStem.h"
#include "Query/UserCharacters.h"

#include <gtest/gtest.h>

namespace {

TEST(CaseDiacriticFolding, FoldsCaseAndDropsMarksWithoutLanguageRules)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("MiXeD_123 (Final)"), QStringLiteral("mixed_123 (final)")},
        {QStringLiteral("R\u00e9sum\u00e9"), QStringLiteral("resume")},
        {QStringLiteral("Re\u0301sume\u0301"), QStringLiteral("resume")},
        {QStringLiteral("Stra\u00dfe"), QStringLiteral("strasse")},
        {QStringLiteral("\u0130stanbul"), QStringLiteral("istanbul")},
        {QStringLiteral("\u212Bngstr\u00f6m"), QStringLiteral("angstrom")},
        {QStringLiteral("\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3"), QStringLiteral("\u03c3\u03b9\u03c3\u03c5\u03c6\u03bf\u03c3")},
        // A letter that is not a base with a mark stays itself.
        {QStringLiteral("\u00d8stergaard"), QStringLiteral("\u00f8stergaard")},
        {QString(), QString()},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(foldCaseAndDiacritics(text), expected) << text.toStdString();
}

TEST(UserCharacters, CountsGraphemeClusters)
{
    EXPECT_EQ(UserCharacters::count(u"lease"), 5);
    // A base letter with its combining accent counts as one character, as do CR LF and emoji
    // joined by zero-width joiners.
    EXPECT_EQ(UserCharacters::count(u"cafe\u0301"), 4);
    EXPECT_EQ(UserCharacters::count(u"\r\n"), 1);
    EXPECT_EQ(UserCharacters::count(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1);
    EXPECT_EQ(UserCharacters::count(u""), 0);
    // The same characters the query parser counts: a Myanmar letter does not split the
    // surrogate pair of the emoji after it.
    EXPECT_EQ(UserCharacters::count(u"\u1011\U0001F640"), 2);
    const std::vector<QStringView> characters = UserCharacters::split(u"\u1011\U0001F640");
    ASSERT_EQ(characters.size(), 2u);
    EXPECT_EQ(characters[1], QStringView(u"\U0001F640"));
}

TEST(UserCharacters, RunsKeepMarksWithTheirLetters)
{
    // Combining marks, Devanagari vowel signs and virama stay in their letter's run. Underscore,
    // hyphen, spaces and parentheses split runs, and with isLetter the numbers are dropped
    // entirely.
    EXPECT_EQ(UserCharacters::runs(u"Re\u0301sume\u0301_2024-01 (Final)", UserCharacters::isLetterOrNumber),
              (QStringList{QStringLiteral("Re\u0301sume\u0301"), QStringLiteral("2024"), QStringLiteral("01"),
                           QStringLiteral("Final")}));
    EXPECT_EQ(UserCharacters::runs(u"John Smith 2024", UserCharacters::isLetter),
              (QStringList{QStringLiteral("John"), QStringLiteral("Smith")}));
    EXPECT_EQ(UserCharacters::runs(u"\u0939\u093f\u0928\u094d\u0926\u0940 \u0668", UserCharacters::isLetterOrNumber),
              (QStringList{QStringLiteral("\u0939\u093f\u0928\u094d\u0926\u0940"), QStringLiteral("\u0668")}));
    EXPECT_TRUE(UserCharacters::runs(u" -- ", UserCharacters::isLetter).isEmpty());
}

TEST(FileNameStem, DropsOnlyTheLastExtension)
{
    // Only the text after the last dot is removed. A leading dot alone is not an extension, and a
    // trailing dot leaves the name without it.
    EXPECT_EQ(fileNameStem(u"Engagement Letter.docx"), u"Engagement Letter");
    EXPECT_EQ(fileNameStem(u"archive.tar.gz"), u"archive.tar");
    EXPECT_EQ(fileNameStem(u"README"), u"README");
    EXPECT_EQ(fileNameStem(u".profile"), u".profile");
    EXPECT_EQ(fileNameStem(u"Letter."), u"Letter");
}

}
