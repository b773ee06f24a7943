/*
 * Tests SearchRelevance's file-name scoring. titleScore grades how closely a name matches the
 * query words, and versionScores adjusts results whose names mark them as draft, signed or final.
 * nameScores computes both for a whole list, the probe builders make quoted full-text expressions
 * from terms, and writtenWords picks which highlight terms to match exactly as typed. Score tables
 * are keyed by result id. The last suite builds a SearchQueryPlan first and passes its
 * highlightTerms and bareWords to writtenWords.
 */
#include "Query/SearchRelevance.h"
#include "Query/SearchQueryPlan.h"

#include "Model/SearchResult.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A single term holding two words; titleScore splits terms into words, as later rows show.
const QStringList engagementLetter{QStringLiteral("engagement letter")};

struct TitleCase {
    const char16_t *fileName;
    QStringList terms;
    int expected;
};

class TitleScoreCases : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleScoreCases, RanksHowCloselyTheNameMatches)
{
    const TitleCase &c = GetParam();
    EXPECT_EQ(SearchRelevance::titleScore(QString::fromUtf16(c.fileName), c.terms), c.expected)
        << QString::fromUtf16(c.fileName).toStdString();
}

// The rows show these tiers. A name that, without its extension, is exactly the query words scores
// 4000. The words in order among extra words score 3000, all of them out of order 2000, and each
// only as a prefix of a name word 1000. When only some are present, each found query word scores
// 25, repeats included. Case, accents, decomposed letters and ß fold before comparing, and
// underscores split words.
INSTANTIATE_TEST_SUITE_P(
    Names, TitleScoreCases,
    ::testing::Values(
        TitleCase{u"Engagement Letter.docx", engagementLetter, 4000},
        TitleCase{u"Smith Engagement Letter.pdf", engagementLetter, 3000},
        TitleCase{u"Letter of Engagement.pdf", engagementLetter, 2000},
        TitleCase{u"Engagements Lettering.pdf", engagementLetter, 1000},
        TitleCase{u"Engagement.pdf", engagementLetter, 25},
        TitleCase{u"Invoice.pdf", engagementLetter, 0},
        // Terms split into words and fold like the name.
        TitleCase{u"engagement_LETTER.txt", {QStringLiteral("Engagement"), QStringLiteral("Letter")}, 4000},
        TitleCase{u"R\u00e9sum\u00e9.pdf", {QStringLiteral("resume")}, 4000},
        TitleCase{u"Re\u0301sume\u0301 2024.pdf", {QStringLiteral("R\u00c9SUM\u00c9")}, 3000},
        TitleCase{u"Stra\u00dfe Lease.pdf", {QStringLiteral("strasse")}, 3000},
        // Only the last extension goes; the rest of the name counts.
        TitleCase{u"lease.final.pdf", {QStringLiteral("lease final")}, 4000},
        // Repeated query words each count.
        TitleCase{u"Lease.pdf", {QStringLiteral("lease lease rent")}, 50},
        // Rule 3 needs a name at least as long as the query; here the words are all present.
        TitleCase{u"Lease Lease.pdf", {QStringLiteral("lease lease lease")}, 2000},
        TitleCase{u"Lease.pdf", {}, 0},
        TitleCase{u"Lease.pdf", {QStringLiteral("-- ()")}, 0}));

TEST(TitleScore, MoreThan32QueryWordsScoreNothing)
{
    QStringList words;
    for (int i = 0; i < 32; ++i)
        words.append(QStringLiteral("w%1").arg(i));
    const QString name = words.join(u' ') + QStringLiteral(".pdf");
    // 32 distinct words that match the whole name still reach 4000.
    EXPECT_EQ(SearchRelevance::titleScore(name, words), 4000);
    // A 33rd word makes every name score 0, the exact match and a one-word partial match alike.
    words.append(QStringLiteral("w32"));
    EXPECT_EQ(SearchRelevance::titleScore(name + QStringLiteral(" w32"), words), 0);
    EXPECT_EQ(SearchRelevance::titleScore(QStringLiteral("w0.pdf"), words), 0);
}

// Builds a result with only an id and a file name, the only fields these tests set.
SearchResult resultNamed(qint64 id, const QString &fileName)
{
    SearchResult result;
    result.id = id;
    result.fileName = fileName;
    return result;
}

TEST(VersionScores, AdjustsDraftsSignedAndFinalVersions)
{
    // Draft markers score -1 and win over signed or executed, and negated forms such as "not
    // final" and "non-executed" count as drafts. Signed or executed score 2 and final scores 1.
    // Only the name before the extension is read, and a marker must be a whole word, so
    // "Letter.final" and "Drafting" score 0. A "not" after "final" does not negate it.
    const std::vector<std::pair<QString, int>> names = {
        {QStringLiteral("Letter draft 2.pdf"), -1},
        {QStringLiteral("Letter not final.pdf"), -1},
        {QStringLiteral("Letter non-executed.pdf"), -1},
        {QStringLiteral("Letter UNSIGNED.docx"), -1},
        {QStringLiteral("Letter (signed).pdf"), 2},
        {QStringLiteral("Letter EXECUTED.pdf"), 2},
        {QStringLiteral("Letter FINAL.pdf"), 1},
        {QStringLiteral("Letter signed draft.pdf"), -1},
        {QStringLiteral("Letter final not.pdf"), 1},
        {QStringLiteral("Letter.final"), 0},
        {QStringLiteral("Drafting notes.pdf"), 0},
        {QStringLiteral("Letter.pdf"), 0},
    };
    std::vector<SearchResult> results;
    for (qsizetype i = 0; i < qsizetype(names.size()); ++i)
        results.push_back(resultNamed(100 + i, names[size_t(i)].first));

    // Every result gets an entry, zeros included, so the size equals the input count; the default
    // 99 would expose a missing id.
    const QHash<qint64, int> scores = SearchRelevance::versionScores(results, engagementLetter);
    ASSERT_EQ(scores.size(), qsizetype(names.size()));
    for (qsizetype i = 0; i < qsizetype(names.size()); ++i)
        EXPECT_EQ(scores.value(100 + i, 99), names[size_t(i)].second) << names[size_t(i)].first.toStdString();
}

TEST(VersionScores, QueryAboutVersionsGetsNoAdjustment)
{
    const std::vector<SearchResult> results = {resultNamed(1, QStringLiteral("Letter draft.pdf")),
                                               resultNamed(2, QStringLiteral("Letter signed.pdf"))};
    // A query that itself names a version word, in any term and any case, turns the adjustment off
    // and returns an empty table. An empty query still scores every result.
    EXPECT_TRUE(SearchRelevance::versionScores(results, {QStringLiteral("signed letter")}).isEmpty());
    EXPECT_TRUE(SearchRelevance::versionScores(results, {QStringLiteral("letter"), QStringLiteral("FINAL")}).isEmpty());
    EXPECT_EQ(SearchRelevance::versionScores(results, {}).size(), 2);
}

// The scores made together are the scores made one by one, whatever the query asks of
// titles and versions.
TEST(NameScores, AreTheTitleAndVersionScoresOfEachName)
{
    // The names cover a draft, an accented final version with an underscore and a date, a
    // lower-case match and an unrelated file.
    const QList<SearchResult> results = {resultNamed(1, QStringLiteral("Engagement Letter draft.pdf")),
                                         resultNamed(2, QStringLiteral("Résumé_2024-01 (Final).docx")),
                                         resultNamed(3, QStringLiteral("letter.pdf")),
                                         resultNamed(4, QStringLiteral("Notes.txt"))};
    // versionScores takes a std::vector and nameScores a QList, so the same results are copied
    // into both forms.
    const std::vector<SearchResult> asVector(results.cbegin(), results.cend());
    const QList<QStringList> queries = {{QStringLiteral("engagement letter")},
                                        {QStringLiteral("signed letter")},
                                        {},
                                        {QStringLiteral("resume"), QStringLiteral("final")}};
    // SCOPED_TRACE labels each failure with the joined terms of the query being checked.
    for (const QStringList &terms : queries) {
        SCOPED_TRACE(terms.join(u'|').toStdString());
        const SearchRelevance::NameScores scores = SearchRelevance::nameScores(results, terms);
        EXPECT_EQ(scores.versionScores, SearchRelevance::versionScores(asVector, terms));
        ASSERT_EQ(scores.titleScores.size(), results.size());
        // The default -1 exposes a result missing from titleScores, since no title score in these
        // tests is negative.
        for (const SearchResult &result : results)
            EXPECT_EQ(scores.titleScores.value(result.id, -1), SearchRelevance::titleScore(result.fileName, terms));
    }
}

// completeWord is the expected AND-joined expression or nullopt. candidates is the expected list
// of field-scoped probes, empty whenever no expression is built.
struct ExpressionCase {
    const char *name;
    QStringList terms;
    std::optional<QString> completeWord;
    QStringList candidates;
};

class ProbeExpressionCases : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(ProbeExpressionCases, BuildsQuotedFullTextExpressions)
{
    const ExpressionCase &c = GetParam();
    EXPECT_EQ(SearchRelevance::completeWordExpression(c.terms), c.completeWord);
    EXPECT_EQ(SearchRelevance::candidateExpressions(c.terms), c.candidates);
}

// Terms are lower-cased, repeats after lower-casing are dropped, inner quotes are doubled and each
// NUL becomes a space. One term gives only a file-name phrase probe; several add a file-name AND
// probe and a content NEAR within 15. Nothing is built if any term is empty, if every term is
// shorter than three user-perceived characters, or if more than six distinct terms remain.
INSTANTIATE_TEST_SUITE_P(
    Terms, ProbeExpressionCases,
    ::testing::Values(
        ExpressionCase{"OneTerm", {QStringLiteral("engagement")}, QStringLiteral("\"engagement\""),
                       {QStringLiteral("file_name : \"engagement\"")}},
        ExpressionCase{"TwoTerms",
                       {QStringLiteral("letter"), QStringLiteral("engagement")},
                       QStringLiteral("\"letter\" AND \"engagement\""),
                       {QStringLiteral("file_name : \"letter engagement\""),
                        QStringLiteral("file_name : (\"letter\" AND \"engagement\")"),
                        QStringLiteral("content : NEAR(\"letter\" \"engagement\", 15)")}},
        ExpressionCase{"RepeatsGoAfterLowerCasing",
                       {QStringLiteral("Letter"), QStringLiteral("letter"), QStringLiteral("Smith")},
                       QStringLiteral("\"letter\" AND \"smith\""),
                       {QStringLiteral("file_name : \"letter smith\""),
                        QStringLiteral("file_name : (\"letter\" AND \"smith\")"),
                        QStringLiteral("content : NEAR(\"letter\" \"smith\", 15)")}},
        ExpressionCase{"InnerQuotesDoubled",
                       {QStringLiteral("o\"brien")},
                       QStringLiteral("\"o\"\"brien\""),
                       {QStringLiteral("file_name : \"o\"\"brien\"")}},
        ExpressionCase{"NulsSeparateWords",
                       {QStringLiteral("fina\0l notice")},
                       QStringLiteral("\"fina l notice\""),
                       {QStringLiteral("file_name : \"fina l notice\"")}},
        ExpressionCase{"AccentedTermsKept",
                       {QStringLiteral("R\u00c9SUM\u00c9"), QStringLiteral("\u00e9t\u00e9")},
                       QStringLiteral("\"r\u00e9sum\u00e9\" AND \"\u00e9t\u00e9\""),
                       {QStringLiteral("file_name : \"r\u00e9sum\u00e9 \u00e9t\u00e9\""),
                        QStringLiteral("file_name : (\"r\u00e9sum\u00e9\" AND \"\u00e9t\u00e9\")"),
                        QStringLiteral("content : NEAR(\"r\u00e9sum\u00e9\" \"\u00e9t\u00e9\", 15)")}},
        ExpressionCase{"ThreeCharactersCountAsWholeCharacters", {QStringLiteral("ne\u0301e")},
                       QStringLiteral("\"ne\u0301e\""), {QStringLiteral("file_name : \"ne\u0301e\"")}},
        ExpressionCase{"OnlyShortTerms", {QStringLiteral("of"), QStringLiteral("to")}, std::nullopt, {}},
        ExpressionCase{"TwoCharacterAccentedTerm", {QStringLiteral("e\u0301t")}, std::nullopt, {}},
        ExpressionCase{"EmptyTerm", {QStringLiteral("letter"), QString()}, std::nullopt, {}},
        ExpressionCase{"NoTerms", {}, std::nullopt, {}},
        ExpressionCase{"SevenDistinctTerms",
                       {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four"),
                        QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven")},
                       std::nullopt, {}},
        ExpressionCase{"SixDistinctAfterRepeats",
                       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                        QStringLiteral("e"), QStringLiteral("lease"), QStringLiteral("LEASE")},
                       QStringLiteral("\"a\" AND \"b\" AND \"c\" AND \"d\" AND \"e\" AND \"lease\""),
                       {QStringLiteral("file_name : \"a b c d e lease\""),
                        QStringLiteral("file_name : (\"a\" AND \"b\" AND \"c\" AND \"d\" AND \"e\" AND \"lease\")"),
                        QStringLiteral("content : NEAR(\"a\" \"b\" \"c\" \"d\" \"e\" \"lease\", 15)")}}),
    [](const ::testing::TestParamInfo<ExpressionCase> &info) { return std::string(info.param.name); });

}

namespace {

// written lists, for each highlight term in order, the lower-cased word to match as typed, or an
// empty string where the term is matched by stem.
struct WrittenWordsCase {
    const char *query;
    QStringList written;
};

void PrintTo(const WrittenWordsCase &c, std::ostream *out)
{
    *out << c.query;
}

class WrittenWordsCases : public ::testing::TestWithParam<WrittenWordsCase> {};

// A word typed bare is meant as written; a phrase or a prefix stands for whatever forms
// of its stem the index holds.
TEST_P(WrittenWordsCases, AskBareSingleWordsAsTyped)
{
    const WrittenWordsCase &c = GetParam();
    const SearchQueryPlan plan = SearchQueryPlan::make(QString::fromUtf8(c.query));
    EXPECT_EQ(SearchRelevance::writtenWords(plan.highlightTerms, plan.bareWords()), c.written);
}

// Only bare words with letters are kept as typed. A digits-only word, or one with an apostrophe or
// underscore, gives an empty string just as a prefix does. A query left with no positive highlight
// terms gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Queries, WrittenWordsCases,
    ::testing::Values(
        WrittenWordsCase{"downloader", {QStringLiteral("downloader")}},
        WrittenWordsCase{"Downloader", {QStringLiteral("downloader")}},
        WrittenWordsCase{"M\u00fcller", {QStringLiteral("m\u00fcller")}},
        WrittenWordsCase{"downloader*", {QString()}},
        WrittenWordsCase{"\"downloader\"", {QString()}},
        WrittenWordsCase{"downloader tenant*", {QStringLiteral("downloader"), QString()}},
        WrittenWordsCase{"lease \"rent roll\"", {QStringLiteral("lease"), QString()}},
        // The same word bare and quoted is one phrase of the expression, meant as written.
        WrittenWordsCase{"\"lease\" Lease", {QStringLiteral("lease")}},
        WrittenWordsCase{"lease NOT tenant", {QStringLiteral("lease")}},
        WrittenWordsCase{"2023", {QString()}},
        WrittenWordsCase{"1990s", {QStringLiteral("1990s")}},
        WrittenWordsCase{"o'brien", {QString()}},
        WrittenWordsCase{"rent_roll", {QString()}},
        WrittenWordsCase{"the of", {}},
        WrittenWordsCase{"NOT lease", {}}));

}
