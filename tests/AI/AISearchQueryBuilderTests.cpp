#include "App/AI/AISearchQueryBuilder.h"

#include "App/AI/AISearchPlan.h"
#include "App/AI/AISearchPlannerError.h"
#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QString text(const char16_t *utf16)
{
    return QString::fromUtf16(utf16);
}

QStringList texts(std::initializer_list<const char16_t *> utf16)
{
    QStringList list;
    for (const char16_t *each : utf16)
        list.append(text(each));
    return list;
}

struct TermsCase {
    const char16_t *text;
    QStringList terms;
};

void PrintTo(const TermsCase &termsCase, std::ostream *out)
{
    *out << text(termsCase.text).toStdString();
}

class FallbackTerms : public ::testing::TestWithParam<TermsCase> {};

TEST_P(FallbackTerms, ArePhrasesThenContentWords)
{
    EXPECT_EQ(AISearchQueryBuilder::fallbackTerms(text(GetParam().text)), GetParam().terms);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FallbackTerms,
    ::testing::Values(
        TermsCase {u"the contract with Smith & Jones",
                   {QStringLiteral("contract"), QStringLiteral("Smith"), QStringLiteral("Jones")}},
        // A single letter goes, a single digit stays.
        TermsCase {u"x 5 contract", {QStringLiteral("5"), QStringLiteral("contract")}},
        TermsCase {u"AND OR NOT and or not", {}},
        // An unclosed phrase runs to the end, and phrases always come first.
        TermsCase {u"contract \u201Cengagement  letter", texts({u"engagement letter", u"contract"})},
        TermsCase {u"3.2 e-mail file_name Smith&Jones",
                   texts({u"3.2", u"e-mail", u"file_name", u"Smith", u"Jones"})},
        // Any quote character closes a phrase; a quoted stop word stays a term.
        TermsCase {u"\u201Cthe\" \"\" lease lease Lease",
                   {QStringLiteral("the"), QStringLiteral("lease"), QStringLiteral("Lease")}},
        // Accents written as combining marks stay inside their word.
        TermsCase {u"Mu\u0308ller cafe\u0301", {text(u"Mu\u0308ller"), text(u"cafe\u0301")}},
        TermsCase {u"alpha bravo charlie delta echo foxtrot golf hotel india juliet",
                   texts({u"alpha", u"bravo", u"charlie", u"delta", u"echo", u"foxtrot", u"golf", u"hotel"})},
        TermsCase {u"   ", {}}));

TEST(AISearchQueryBuilder, FallbackBooleanQueryQuotesWhatIsNotAPlainWord)
{
    using AISearchQueryBuilder::fallbackBooleanQuery;
    EXPECT_EQ(fallbackBooleanQuery({QStringLiteral("rule 1.4"), QStringLiteral("e-mail"), QStringLiteral("1.4"),
                                    QStringLiteral("O'Brien"), QStringLiteral("file_name"), QStringLiteral("\"x\"")}),
              QStringLiteral("\"rule 1.4\" AND e-mail AND \"1.4\" AND \"O'Brien\" AND file_name AND x"));
    // The query language's operator words, in any case, stay words.
    EXPECT_EQ(fallbackBooleanQuery(texts({u"contracts", u"near", u"NEAR", u"Or", u"station"})),
              QStringLiteral("contracts AND \"near\" AND \"NEAR\" AND \"Or\" AND station"));
    // A combining mark would take the opening quote into its character, an Arabic number
    // sign the closing one, and "(" would then open a group: such marks at the ends go.
    EXPECT_EQ(fallbackBooleanQuery(texts({u"\u074Afbp( lea", u"x y\u0600", u"\u0301"})),
              QStringLiteral("\"fbp( lea\" AND \"x y\""));
    EXPECT_EQ(fallbackBooleanQuery({QStringLiteral("\"\""), QStringLiteral(" ")}), std::nullopt);
    EXPECT_EQ(fallbackBooleanQuery({}), std::nullopt);

    QStringList thirteen;
    for (int index = 1; index <= 13; ++index)
        thirteen.append(QStringLiteral("t%1").arg(index));
    EXPECT_EQ(fallbackBooleanQuery(thirteen),
              QStringLiteral("t1 AND t2 AND t3 AND t4 AND t5 AND t6 AND t7 AND t8 AND t9 AND t10 AND t11 AND t12"));
}

TEST(AISearchQueryBuilder, ConceptGroupsBecomeAnAndOfOrs)
{
    using AISearchQueryBuilder::query;
    EXPECT_EQ(query({texts({u"engagement letter", u"retainer agreement"}), texts({u"Smith"})}),
              QStringLiteral("((engagement AND letter) OR (retainer AND agreement)) AND ((Smith))"));
    // Generic words go; alternatives equal once spaces are normalised count once.
    EXPECT_EQ(query({{QStringLiteral("\u201Cengagement letter\u201D"), QStringLiteral("legal information Smith"),
                      QStringLiteral("retainer"), QStringLiteral("  retainer ")}}),
              QStringLiteral("((\"engagement letter\") OR (Smith) OR (retainer))"));
}

struct RejectedGroups {
    const char *name;
    QList<QStringList> groups;
};

void PrintTo(const RejectedGroups &rejected, std::ostream *out)
{
    *out << rejected.name;
}

class UnusableConceptGroups : public ::testing::TestWithParam<RejectedGroups> {};

TEST_P(UnusableConceptGroups, AreAnInvalidResponse)
{
    try {
        AISearchQueryBuilder::query(GetParam().groups);
        FAIL() << "a query was formed";
    } catch (const AISearchPlannerError &error) {
        EXPECT_EQ(error, AISearchPlannerError::invalidResponse());
    }
}

const QStringList contract {QStringLiteral("contract")};

INSTANTIATE_TEST_SUITE_P(
    Groups, UnusableConceptGroups,
    ::testing::Values(
        RejectedGroups {"no group", {}},
        RejectedGroups {"five groups", {contract, contract, contract, contract, contract}},
        RejectedGroups {"reserved words", {contract, {QStringLiteral("AND"), QStringLiteral("or")}}},
        RejectedGroups {"121 bytes", {{QString(121, u'a')}}},
        RejectedGroups {"stop and generic words", {texts({u"the legal documents", u"information"})}},
        // Only the first five alternatives count, even when some of them are then dropped.
        RejectedGroups {"sixth alternative",
                        {{QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral(""),
                          QStringLiteral("the"), QStringLiteral("contract")}}}));

TEST(AISearchQueryBuilder, GroundedBackupKeepsWordsTheTermsAndContextShare)
{
    using AISearchQueryBuilder::groundedBackup;
    const QStringList terms {QStringLiteral("retainer agreement"), QStringLiteral("Smith"), QStringLiteral("fees")};
    const QStringList context {QStringLiteral("Retainer agreement with Smith: fees due monthly"),
                               QStringLiteral("smith-fees.pdf")};

    // "contract" is not grounded, so the first keeps two of its three words; the second
    // keeps all of its words and so adds nothing; the third has one grounded word left
    // once the anchor is taken out.
    EXPECT_EQ(groundedBackup({QStringLiteral("retainer agreement contract"), QStringLiteral("fees retainer"),
                              QStringLiteral("Smith retainer")},
                             terms, {QStringLiteral("smith")}, context),
              QStringLiteral("((retainer AND agreement))"));
    // Repeated words make the list longer than its grounded words.
    EXPECT_EQ(groundedBackup({QStringLiteral("\"fees retainer\" fees")}, terms, {}, context),
              QStringLiteral("((fees AND retainer))"));
    EXPECT_EQ(groundedBackup({QStringLiteral("smith fees")}, terms, {}, context), std::nullopt);
    EXPECT_EQ(groundedBackup({}, terms, {}, context), std::nullopt);
}

AISearchPlan planWith(QString primaryQuery, QStringList fallbackQueries = {}, QStringList highlightTerms = {})
{
    AISearchPlan plan;
    plan.primaryQuery = std::move(primaryQuery);
    plan.fallbackQueries = std::move(fallbackQueries);
    plan.highlightTerms = std::move(highlightTerms);
    return plan;
}

TEST(AISearchQueryBuilder, CandidateQueriesPutTheRequestsOwnQueryFirstAndEachOnce)
{
    using AISearchQueryBuilder::candidateQueries;
    EXPECT_EQ(candidateQueries(planWith(QStringLiteral("(letter OR correspondence) AND Smith"),
                                        {QStringLiteral(" engagement  AND letter AND Smith"), QStringLiteral("\0")}),
                               QStringLiteral("engagement letter for Smith")),
              QStringList({QStringLiteral("engagement AND letter AND Smith"),
                           QStringLiteral("(letter OR correspondence) AND Smith")}));
    EXPECT_EQ(candidateQueries(planWith(QStringLiteral("retainer"), {QStringLiteral("retainer")}),
                               QStringLiteral("show me the files")),
              QStringList({QStringLiteral("retainer")}));
    EXPECT_EQ(candidateQueries(planWith(QString()), QStringLiteral("show me the files")), QStringList());
}

TEST(AISearchQueryBuilder, RescueQueryWidensEachTermWithRelatedWording)
{
    using AISearchQueryBuilder::rescueQueries;
    EXPECT_EQ(rescueQueries(planWith(QString(), {}, {QStringLiteral("motion"), QStringLiteral("Smith")}), QString()),
              QStringList({QStringLiteral("(motion OR application OR request) AND Smith")}));
    // The variant and the first two synonyms fill the group of four; the third synonym
    // is left out.
    EXPECT_EQ(rescueQueries(planWith(QString(), {}, {QStringLiteral("Rule 1.6")}), QString()),
              QStringList({QStringLiteral(
                  "(\"Rule 1.6\" OR \"rule-1.6\" OR confidentiality OR \"confidential information\")")}));
    EXPECT_EQ(rescueQueries(planWith(QString(), {}, {QStringLiteral("attorney-client")}), QString()),
              QStringList({QStringLiteral("(attorney-client OR \"attorney client\" OR privilege OR confidential)")}));
    // Without highlight terms the request's own terms are widened.
    EXPECT_EQ(rescueQueries(planWith(QString()), QStringLiteral("engagement letter for Smith")),
              QStringList({QStringLiteral("engagement AND (letter OR correspondence) AND Smith")}));
    EXPECT_EQ(rescueQueries(planWith(QString()), QStringLiteral("show me the files")), QStringList());
}

}
