/*
 * Tests how search hits become scored AI candidates and how those candidates are ordered.
 * aiCandidate takes a result, its stage index, its position, a ranking context and the current
 * time. It returns the candidate with a score, a match reason and the highlighted terms it
 * matched, and the tests pin each scoring signal against a plain hit worth 58. aiCandidatePriority
 * is the comparator given to std::sort, checked key by key on candidates built with chosen scores.
 */
#include "Query/AISearchRankingContext.h"
#include "Query/SearchResultOrdering.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A fixed clock, passed to aiCandidate as the current time, keeps recency scores the same on every
// run; day is in seconds, like the time stamps.
constexpr double now = 1'800'000'000;
constexpr double day = 86'400;

// A plain hit whose file type is the upper-cased extension and which was modified an hour before
// now, younger than a week, so recency costs nothing; the default snippet is non-blank text.
SearchResult resultNamed(const QString &fileName, const QString &snippet = QStringLiteral("some text"))
{
    SearchResult result;
    result.id = 7;
    result.fileName = fileName;
    result.path = QStringLiteral("/home/a/") + fileName;
    result.fileType = fileName.section(u'.', -1).toUpper();
    result.modifiedAt = now - 3600;
    result.snippet = snippet;
    return result;
}

// A ranking context whose only wish is the given highlighted terms.
AISearchRankingContext highlighting(const QStringList &terms)
{
    AISearchRankingContext context;
    context.highlightTerms = terms;
    return context;
}

TEST(AICandidate, PlainHitScoresPositionStageRankAndRecency)
{
    const SearchResult result = resultNamed(QStringLiteral("Invoice.pdf"));
    const AISearchResultCandidate candidate = SearchResultOrdering::aiCandidate(result, 0, 0, {}, now);
    // Stage 0, position 0, no rank and an age under a week give the base score of 58, and with
    // non-blank text and no terms the reason names the document text.
    EXPECT_DOUBLE_EQ(candidate.score, 58);
    EXPECT_EQ(candidate.stageIndex, 0);
    EXPECT_EQ(candidate.position, 0);
    EXPECT_EQ(candidate.result.matchReason, QStringLiteral("Matched the document text"));
    EXPECT_TRUE(candidate.result.matchedTerms.isEmpty());
    EXPECT_EQ(candidate.result.path, result.path);
    EXPECT_EQ(candidate.result.snippet, result.snippet);

    // A snippet of only white space counts as no text, so the reason falls back to the search
    // plan.
    const AISearchResultCandidate withoutText
        = SearchResultOrdering::aiCandidate(resultNamed(QStringLiteral("Invoice.pdf"), QStringLiteral(" \n ")), 0, 0, {}, now);
    EXPECT_EQ(withoutText.result.matchReason, QStringLiteral("Matched the AI search plan"));
}

// age is seconds before now, so a negative age is a future date; an empty rank stands for a hit
// without one.
struct BaseCase {
    const char *name;
    qint64 stageIndex;
    qint64 position;
    std::optional<double> rank;
    double age;
    double expected;
};

class AICandidateBaseScore : public ::testing::TestWithParam<BaseCase> {};

TEST_P(AICandidateBaseScore, VariesWithOneSignal)
{
    const BaseCase &c = GetParam();
    SearchResult result = resultNamed(QStringLiteral("Invoice.pdf"));
    result.rank = c.rank;
    result.modifiedAt = now - c.age;
    EXPECT_DOUBLE_EQ(SearchResultOrdering::aiCandidate(result, c.stageIndex, c.position, {}, now).score, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, AICandidateBaseScore,
    ::testing::Values(BaseCase{"Position5", 0, 5, std::nullopt, 0, 57.5},
                      BaseCase{"Position150", 0, 150, std::nullopt, 0, 46},
                      BaseCase{"Stage1", 1, 0, std::nullopt, 0, 54},
                      BaseCase{"Stage4", 4, 0, std::nullopt, 0, 42},
                      BaseCase{"Stage9", 9, 0, std::nullopt, 0, 42},
                      BaseCase{"RankMinus3", 0, 0, -3.0, 0, 52},
                      BaseCase{"RankMinus10Capped", 0, 0, -10.0, 0, 82},
                      BaseCase{"RankZero", 0, 0, 0.0, 0, 34},
                      BaseCase{"RankPositive", 0, 0, 0.5, 0, 34},
                      BaseCase{"FutureDate", 0, 0, std::nullopt, -5 * day, 58},
                      BaseCase{"AlmostAWeek", 0, 0, std::nullopt, 7 * day - 1, 58},
                      BaseCase{"AWeek", 0, 0, std::nullopt, 7 * day, 56},
                      BaseCase{"AMonth", 0, 0, std::nullopt, 30 * day, 54},
                      BaseCase{"HalfAYear", 0, 0, std::nullopt, 180 * day, 52}),
    [](const ::testing::TestParamInfo<BaseCase> &info) { return std::string(info.param.name); });

// One expected score, reason and matched-term list for a file name, a snippet and highlighted
// terms; an empty snippet leaves only the file name to match.
struct TermCase {
    const char *name;
    QString fileName;
    QString snippet;
    QStringList highlightTerms;
    double expected;
    QString reason;
    QStringList matchedTerms;
};

class AICandidateTerms : public ::testing::TestWithParam<TermCase> {};

// Terms match whole, with case and diacritics folded and runs of white space alike. In the file
// name a phrase adds 28 and a word 18 on top of the title score; a term found there earns no
// further text bonus. In the text a word adds 12 and a phrase 20. A term inside a longer word, or
// joined by an underscore, earns no bonus or reason, though the title score may still count. Blank
// and repeated terms count once under their first spelling, and the reason lists only the first
// two matches.
TEST_P(AICandidateTerms, RewardsWholeTermsInNameOrText)
{
    const TermCase &c = GetParam();
    const AISearchResultCandidate candidate
        = SearchResultOrdering::aiCandidate(resultNamed(c.fileName, c.snippet), 0, 0, highlighting(c.highlightTerms), now);
    EXPECT_DOUBLE_EQ(candidate.score, c.expected);
    EXPECT_EQ(candidate.result.matchReason, c.reason);
    EXPECT_EQ(candidate.result.matchedTerms, c.matchedTerms);
}

// Expected scores: 58 for the plain hit, the title score / 25, then the term bonus.
INSTANTIATE_TEST_SUITE_P(
    Terms, AICandidateTerms,
    ::testing::Values(
        TermCase{"PhraseInFileName", QStringLiteral("Engagement Letter.docx"), QString(),
                 {QStringLiteral("Engagement  Letter")}, 58 + 160 + 28,
                 QStringLiteral("Filename has \"Engagement  Letter\""), {QStringLiteral("Engagement  Letter")}},
        TermCase{"WordInFileNameWinsOverText", QStringLiteral("lease-2024.pdf"), QStringLiteral("the lease"),
                 {QStringLiteral("lease")}, 58 + 120 + 18, QStringLiteral("Filename has \"lease\""),
                 {QStringLiteral("lease")}},
        TermCase{"WordInText", QStringLiteral("Invoice.pdf"), QStringLiteral("The\u00a0LEASE\nends"),
                 {QStringLiteral("Lease")}, 58 + 12, QStringLiteral("Text mentions \"Lease\""), {QStringLiteral("Lease")}},
        TermCase{"PhraseInText", QStringLiteral("Invoice.pdf"), QStringLiteral("an engagement   letter."),
                 {QStringLiteral("engagement letter")}, 58 + 20, QStringLiteral("Text mentions \"engagement letter\""),
                 {QStringLiteral("engagement letter")}},
        TermCase{"NotInsideLongerWord", QStringLiteral("leases.pdf"), QString(), {QStringLiteral("lease")}, 58 + 40,
                 QStringLiteral("Matched the AI search plan"), {}},
        TermCase{"UnderscoreJoinsWords", QStringLiteral("lease_2024.pdf"), QStringLiteral("lease_2024"),
                 {QStringLiteral("lease")}, 58 + 120, QStringLiteral("Matched the document text"), {}},
        TermCase{"DiacriticsFold", QStringLiteral("Invoice.pdf"), QStringLiteral("Her R\u00c9SUM\u00c9 attached"),
                 {QStringLiteral("resume")}, 58 + 12, QStringLiteral("Text mentions \"resume\""),
                 {QStringLiteral("resume")}},
        TermCase{"AccentedTermInName", QStringLiteral("Re\u0301sume\u0301 2024.pdf"), QString(),
                 {QStringLiteral("r\u00e9sum\u00e9")}, 58 + 120 + 18, QStringLiteral("Filename has \"r\u00e9sum\u00e9\""),
                 {QStringLiteral("r\u00e9sum\u00e9")}},
        TermCase{"RepeatedTermsCountOnce", QStringLiteral("Invoice.pdf"), QStringLiteral("lease"),
                 {QStringLiteral("Lease"), QStringLiteral("lease "), QString()}, 58 + 12,
                 QStringLiteral("Text mentions \"Lease\""), {QStringLiteral("Lease")}},
        TermCase{"FirstTwoReasons", QStringLiteral("Invoice.pdf"), QStringLiteral("rent due under the lease term"),
                 {QStringLiteral("lease"), QStringLiteral("rent"), QStringLiteral("term")}, 58 + 36,
                 QStringLiteral("Text mentions \"lease\" \u2022 Text mentions \"rent\""),
                 {QStringLiteral("lease"), QStringLiteral("rent"), QStringLiteral("term")}}),
    [](const ::testing::TestParamInfo<TermCase> &info) { return std::string(info.param.name); });

TEST(AICandidate, RequestWishesAddScoreAndReasons)
{
    SearchResult result = resultNamed(QStringLiteral("lease.pdf"), QString());
    result.path = QStringLiteral("/Users/a/Clients2024/lease.pdf");
    result.fileType = QStringLiteral("pdf");

    AISearchRankingContext context;
    context.highlightTerms = {QStringLiteral("lease")};
    context.fileNameTerms = {QStringLiteral("LEASE")};
    context.pathTerms = {QStringLiteral("Clients"), QStringLiteral("archive")};
    context.preferredFileTypes = {QStringLiteral("PDF")};
    context.dateFrom = now - 30 * day;

    const AISearchResultCandidate candidate = SearchResultOrdering::aiCandidate(result, 0, 0, context, now);
    // Besides the 160 and 18 that the highlighted "lease" earns in the name, the requested title
    // adds 18 with case ignored. "Clients" adds 10 though it is only part of the folder
    // "Clients2024", and the absent "archive" adds nothing. The preferred type adds 8 with case
    // ignored, and a modification time after dateFrom adds 3.
    EXPECT_DOUBLE_EQ(candidate.score, 58 + 160 + 18 + 18 + 10 + 8 + 3);
    // Only the first two reasons appear, so those for path, type and date are dropped.
    EXPECT_EQ(candidate.result.matchReason, QStringLiteral("Filename has \"lease\" \u2022 Filename matches the requested title"));

    context.fileNameTerms.clear();
    context.pathTerms.clear();
    // With the title and path wishes gone, the type reason moves up into second place.
    const AISearchResultCandidate typed = SearchResultOrdering::aiCandidate(result, 0, 0, context, now);
    EXPECT_EQ(typed.result.matchReason, QStringLiteral("Filename has \"lease\" \u2022 Type is PDF"));

    AISearchRankingContext pathOnly;
    pathOnly.pathTerms = {QStringLiteral(" Clients ")};
    pathOnly.fileNameTerms = {QStringLiteral("lease"), QStringLiteral("memo")};
    pathOnly.dateTo = now;
    // Without highlighted terms the score holds no title or name bonus. The padded path term still
    // matches, and its reason quotes it padded. A title wish listing "memo", which the name lacks,
    // adds nothing even though "lease" is present. A range with only dateTo still adds 3, and
    // matchedTerms stays empty.
    const AISearchResultCandidate byPath = SearchResultOrdering::aiCandidate(result, 0, 0, pathOnly, now);
    EXPECT_DOUBLE_EQ(byPath.score, 58 + 10 + 3);
    EXPECT_EQ(byPath.result.matchReason, QStringLiteral("Path includes  Clients  \u2022 Date fits the requested range"));
    EXPECT_TRUE(byPath.result.matchedTerms.isEmpty());
}

// Builds a candidate with its score set directly instead of computed, so each priority test can
// choose every sort key on its own; the result carries only file name, rank and modification time.
AISearchResultCandidate candidate(double score, std::optional<double> rank, qint64 stage, double modifiedAt,
                                  const QString &fileName, qint64 position)
{
    SearchResult result;
    result.fileName = fileName;
    result.rank = rank;
    result.modifiedAt = modifiedAt;
    return AISearchResultCandidate{result, stage, position, score};
}

// The comparator tries, in order: higher score, having a rank, earlier stage, newer modification
// time, file name ignoring case, then lower position. Each better candidate ties base on the keys
// before its own and loses on every key after it, so only its own key can decide. Comparing both
// ways checks that exactly one order holds.
TEST(AICandidatePriority, EachRuleDecidesOnlyWhenTheEarlierOnesTie)
{
    const auto base = candidate(50, std::nullopt, 1, now, QStringLiteral("b.pdf"), 3);
    const std::vector<std::pair<const char *, AISearchResultCandidate>> better = {
        {"higher score", candidate(50.5, std::nullopt, 9, 0, QStringLiteral("z.pdf"), 99)},
        {"a rank", candidate(50, -2.0, 9, 0, QStringLiteral("z.pdf"), 99)},
        {"earlier stage", candidate(50, std::nullopt, 0, 0, QStringLiteral("z.pdf"), 99)},
        {"newer", candidate(50, std::nullopt, 1, now + 1, QStringLiteral("z.pdf"), 99)},
        {"name", candidate(50, std::nullopt, 1, now, QStringLiteral("A.pdf"), 99)},
        {"position", candidate(50, std::nullopt, 1, now, QStringLiteral("B.PDF"), 2)},
    };
    for (const auto &[why, first] : better) {
        EXPECT_TRUE(SearchResultOrdering::aiCandidatePriority(first, base)) << why;
        EXPECT_FALSE(SearchResultOrdering::aiCandidatePriority(base, first)) << why;
    }
    // Between two ranks the lower one wins, here -5 over -2, even though the other candidate is
    // ahead on every later key.
    EXPECT_TRUE(SearchResultOrdering::aiCandidatePriority(candidate(50, -5.0, 3, 0, QStringLiteral("z"), 9),
                                                          candidate(50, -2.0, 0, now, QStringLiteral("a"), 0)));
    // A candidate never precedes itself, as std::sort requires of a strict weak ordering.
    EXPECT_FALSE(SearchResultOrdering::aiCandidatePriority(base, base));
}

TEST(AICandidatePriority, SortsCandidates)
{
    std::vector<AISearchResultCandidate> candidates = {
        candidate(40, std::nullopt, 0, now, QStringLiteral("d.pdf"), 0),
        candidate(58, std::nullopt, 0, now, QStringLiteral("c.pdf"), 1),
        candidate(58, -2.0, 1, now, QStringLiteral("b.pdf"), 0),
        candidate(90, std::nullopt, 2, now, QStringLiteral("a.pdf"), 4),
    };
    // The 90 comes first whatever its stage and position; b and c tie at 58 and b's rank puts it
    // ahead; d with 40 ends the list.
    std::sort(candidates.begin(), candidates.end(), SearchResultOrdering::aiCandidatePriority);
    QStringList order;
    for (const AISearchResultCandidate &c : candidates)
        order.append(c.result.fileName);
    EXPECT_EQ(order, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf"),
                                  QStringLiteral("d.pdf")}));
}

}
