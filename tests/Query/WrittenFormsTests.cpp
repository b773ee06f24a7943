/*
 * Checks WrittenForms, which collects the lower-case spellings that words of a UTF-8 text take
 * where they match a term, each with its count. It also picks, from such forms, the one nearest to
 * a typed word, breaking ties by count and then by list order. PrintTo lets gtest show each Form
 * as its word and count when a list comparison fails.
 */
#include "Model/QtPrinters.h"
#include "Query/WrittenForms.h"

#include <gtest/gtest.h>

#include <ostream>

namespace WrittenForms {

// Declared in Form's namespace so gtest finds it through argument-dependent lookup.
void PrintTo(const Form &form, std::ostream *out)
{
    *out << form.word.toStdString() << " x" << form.count;
}

}

namespace {

using WrittenForms::Form;

TEST(WrittenForms, TheWordsOfATermAreCountedAsWrittenInLowerCase)
{
    const QByteArray text = QStringLiteral("Recipes, RECIPES and one recipe; a recital. Café or cafe?").toUtf8();
    // "Recipes" and "RECIPES" fold into one form counted twice; "recital" does not begin with
    // "recip" and is not counted.
    EXPECT_EQ(WrittenForms::of("recip", text, true),
              (QList<Form>{{QStringLiteral("recipes"), 2}, {QStringLiteral("recipe"), 1}}));
    // The accented and plain spellings stay separate forms, with café first as in the text.
    EXPECT_EQ(WrittenForms::of("cafe", text, true),
              (QList<Form>{{QStringLiteral("café"), 1}, {QStringLiteral("cafe"), 1}}));
    EXPECT_EQ(WrittenForms::of("databas", text, true), QList<Form>());
}

TEST(WrittenForms, ATextCutShortDoesNotOfferTheWordItEndsIn)
{
    // "recipes" cut after "recip" is a term of its own, and no word.
    const QByteArray text = QByteArray("one recipe and recip");
    // With false the text's last word may be cut short, so the trailing "recip" is not offered;
    // with true it counts as a word.
    EXPECT_EQ(WrittenForms::of("recip", text, false), (QList<Form>{{QStringLiteral("recipe"), 1}}));
    EXPECT_EQ(WrittenForms::of("recip", text, true),
              (QList<Form>{{QStringLiteral("recipe"), 1}, {QStringLiteral("recip"), 1}}));
}

TEST(WrittenForms, TheNearestFormIsOfferedThenTheMoreFrequentThenTheFirst)
{
    const QList<Form> forms = {
        {QStringLiteral("recipes"), 5}, {QStringLiteral("recipe"), 1}, {QStringLiteral("recipy"), 1}};
    // "Recipie" is one edit from "recipe" but two from "recipes" and from "recipy".
    EXPECT_EQ(WrittenForms::nearest(QStringLiteral("Recipie"), forms), QStringLiteral("recipe"));
    // One edit from "recipes", two from "recipe".
    EXPECT_EQ(WrittenForms::nearest(QStringLiteral("recipesz"), forms), QStringLiteral("recipes"));
    // One edit from "recipes" and from "recipe".
    EXPECT_EQ(WrittenForms::nearest(QStringLiteral("recipex"), forms), QStringLiteral("recipes"));
    // Both forms are one edit away with equal counts, so the first listed wins.
    EXPECT_EQ(WrittenForms::nearest(QStringLiteral("recipe"),
                                    {{QStringLiteral("recipes"), 1}, {QStringLiteral("recip"), 1}}),
              QStringLiteral("recipes"));
    // No forms, no suggestion.
    EXPECT_EQ(WrittenForms::nearest(QStringLiteral("recipe"), {}), std::nullopt);
}

}
