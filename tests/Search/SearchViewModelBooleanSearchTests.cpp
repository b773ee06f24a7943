/*
 * Checks that query words without letters or digits, such as an emoji or "&", are dropped from
 * searches like noise words and reported once on the console as info. SetUp stores three
 * documents, only one of which holds an emoji. Each case types a query and compares the committed
 * query, shown rows, highlight terms, parse error and console count. When nothing searchable is
 * left, the model reports an error and keeps the previous rows and query.
 */
#include "SearchViewModelFixture.h"

namespace {

class SearchViewModelBooleanSearchTest : public SearchViewModelFixture {
protected:
    void SetUp() override
    {
        SearchViewModelFixture::SetUp();
        addDocument(QStringLiteral("party.txt"), QStringLiteral("pizza night 🍕 with friends"), 1);
        addDocument(QStringLiteral("menu.txt"), QStringLiteral("pizza margherita"), 2);
        addDocument(QStringLiteral("salad.txt"), QStringLiteral("green salad"), 3);
        storeDocuments();
    }

    // How often the console says that exactly these terms were left out.
    qsizetype leftOutLines(const QString &terms) const
    {
        const QString line = QStringLiteral("Ignored search terms without letters or digits: ") + terms;
        const QList<DebugLogEntry> &entries = m_console.entries();
        // Only info lines whose text matches exactly are counted, so "🍕" and "🍕, &, ☕" are tallied
        // separately.
        return std::count_if(entries.begin(), entries.end(), [&](const DebugLogEntry &entry) {
            return entry.message == line && entry.level == DebugLogLevel::info;
        });
    }
};

TEST_F(SearchViewModelBooleanSearchTest, WordsWithoutLettersOrDigitsAreLeftOutLikeNoiseWords)
{
    type(QStringLiteral("pizza"));
    // These two rows are the baseline that each emoji query below must reproduce exactly.
    const QStringList pizza = shownNames();
    ASSERT_EQ(pizza.size(), 2);

    struct Case {
        const char *query;
        const char *leftOut;
    };
    // The index holds nothing of 🍕, so the file that has it cannot be told apart: NOT 🍕
    // takes nothing away, as NOT of a noise word does.
    const std::vector<Case> cases = {
        {"🍕 pizza", "🍕"},
        {"pizza NOT 🍕", "🍕"},
        {"pizza & \"🍕\"", "&, 🍕"},
        {"pizza NEAR 🍕", "🍕"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.query);
        const QString leftOut = QString::fromUtf8(test.leftOut);
        // The count is taken fresh each time because three cases log the same "🍕" line; each must
        // add exactly one.
        const qsizetype before = leftOutLines(leftOut);
        type(QString::fromUtf8(test.query));
        EXPECT_EQ(model().committedQuery(), QString::fromUtf8(test.query));
        EXPECT_EQ(shownNames(), pizza);
        EXPECT_EQ(model().activeHighlightTerms(), QStringList({QStringLiteral("pizza")}));
        EXPECT_EQ(model().parseError(), std::nullopt);
        EXPECT_EQ(leftOutLines(leftOut), before + 1);
    }
}

TEST_F(SearchViewModelBooleanSearchTest, AQueryOfNothingSearchableSaysSoAndKeepsTheRows)
{
    type(QStringLiteral("salad"));
    ASSERT_EQ(shownNames(), QStringList({QStringLiteral("salad.txt")}));

    // Neither query leaves a searchable word, since NOT is an operator and ☕ is dropped.
    for (const QString &query : {QStringLiteral("🍕"), QStringLiteral("🍕 & NOT ☕")}) {
        SCOPED_TRACE(query.toStdString());
        type(query);
        EXPECT_EQ(model().parseError(),
                  QStringLiteral("Nothing to search for: emoji and symbols on their own are not indexed."));
        EXPECT_EQ(shownNames(), QStringList({QStringLiteral("salad.txt")}));
        EXPECT_EQ(model().committedQuery(), QStringLiteral("salad"));
    }
    EXPECT_EQ(leftOutLines(QStringLiteral("🍕")), 1);
    EXPECT_EQ(leftOutLines(QStringLiteral("🍕, &, ☕")), 1);

    // With a folder named, the search lists what the folder holds, as after noise words.
    type(QStringLiteral("in:Documents 🍕"));
    EXPECT_EQ(model().parseError(), std::nullopt);
    // All three documents stored in SetUp come back, because the emoji drops out and only the
    // folder filter remains.
    EXPECT_EQ(model().totalResultCount(), 3);
}

}
