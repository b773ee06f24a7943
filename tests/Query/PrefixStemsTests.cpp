/*
 * Checks against a real full-text table that a prefix query finds every document with a word
 * beginning with the prefix, and beyond those only documents sharing a stem with such a word. The
 * fixture indexes a fixed set of sentences and maps returned row ids back to sentence names. Each
 * case then compares three results against names found by splitting the sentences in plain code:
 * the compiled query, its one-match form and the plan's ranking expression. A last test checks
 * PrefixStems::missedStems on its own.
 */
#include "FtsTestDatabase.h"

#include "Query/PrefixStems.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParser.h"
#include "Query/SearchQueryPlan.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

// The index holds stems, so a typed prefix must reach the stems of the words it begins,
// however far past their stems it reaches: every document with a word that begins with
// the prefix matches, and the only others are those whose words share such a stem.
namespace {

// The name is what results are compared by; the text is what gets indexed and what
// withWordsBeginning splits into words.
struct Sentence {
    const char *name;
    const char *text;
};

const Sentence kSentences[] = {
    {"arbitration", "The arbitration clause binds both sides."},
    {"arbitrator", "An arbitrator was appointed in Zürich."},
    {"arbitrage", "Arbitrage profits were small."},
    {"negotiation", "Negotiations failed twice."},
    {"negotiator", "Our negotiator left early."},
    {"negotiable", "This bill is negotiable."},
    {"happy", "A happy client pays."},
    {"happiness", "Happiness is a warm office."},
    {"running", "She is running late."},
    {"runner", "The runner won."},
    {"theory", "Theory holds, mostly."},
    {"apple", "Apples grow on trees."},
    {"ruin", "Zebras crossing."},
};

struct PrefixCase {
    const char *prefix;
    // Documents that hold no word beginning with the prefix but share a stem with one.
    std::set<std::string> extras;
};

class PrefixStemsTest : public ::testing::Test {
protected:
    // Indexes every sentence afresh for each test, keyed by the row id addDocument returns, so
    // that ids found later can be turned back into names.
    PrefixStemsTest()
    {
        for (const Sentence &sentence : kSentences)
            m_names.insert(m_database.addDocument(QString::fromUtf8(sentence.text)), QString::fromUtf8(sentence.name));
    }

    // An id missing from the map yields an empty name, which makes the set comparison fail rather
    // than hide the stray row.
    std::set<std::string> namesOf(const QList<qint64> &ids) const
    {
        std::set<std::string> names;
        for (const qint64 id : ids)
            names.insert(m_names.value(id).toStdString());
        return names;
    }

    // The documents with a word, as written, that begins with the prefix.
    static std::set<std::string> withWordsBeginning(const QString &prefix)
    {
        // Splits on runs of non-word characters and compares without regard to case, giving the
        // expected set independently of the index.
        static const QRegularExpression separators(QStringLiteral("[^\\w]+"));
        std::set<std::string> names;
        for (const Sentence &sentence : kSentences) {
            for (const QString &word : QString::fromUtf8(sentence.text).split(separators, Qt::SkipEmptyParts)) {
                if (word.startsWith(prefix, Qt::CaseInsensitive))
                    names.insert(sentence.name);
            }
        }
        return names;
    }

    // Runs the expression as a raw MATCH on the table, without the compiler, so the ranking text
    // is checked exactly as the table reads it.
    std::set<std::string> matchedBy(const QString &expression) const
    {
        QList<qint64> ids;
        for (const QVariant &id : m_database.column(
                 QStringLiteral("SELECT rowid FROM document_content_fts WHERE document_content_fts MATCH ?"),
                 {expression}))
            ids.append(id.toLongLong());
        return namesOf(ids);
    }

    FtsTestDatabase m_database;
    QHash<qint64, QString> m_names;
};

TEST_F(PrefixStemsTest, PrefixesFindEveryWordTheyBegin)
{
    const PrefixCase cases[] = {
        {"arbitra", {}},
        {"negotiat", {"negotiable"}},
        {"happy", {"happiness"}},
        {"happi", {"happy"}},
        {"happin", {"happy"}},
        {"run", {}},
        {"runni", {}},
        {"a", {}},
        {"the", {}},
    };
    for (const PrefixCase &test : cases) {
        const QString prefix = QString::fromUtf8(test.prefix);
        SCOPED_TRACE(test.prefix);
        std::set<std::string> expected = withWordsBeginning(prefix);
        // Each prefix must begin a word in the sentences, or the case would check nothing beyond
        // an empty set.
        ASSERT_FALSE(expected.empty());
        expected.insert(test.extras.begin(), test.extras.end());

        // The same parsed prefix goes through both compiler paths, and each must find exactly the
        // expected documents.
        const QueryNode root = SearchQueryParser().parse(prefix + QLatin1Char('*'));
        const SearchQueryCompiler compiler;
        EXPECT_EQ(namesOf(m_database.ids(compiler.compile(root))), expected);
        const std::optional<SearchQueryCompiler::OneMatch> oneMatch = compiler.compileAsOneMatch(root);
        // A lone prefix must be expressible as one match; the test stops here otherwise, since the
        // next line dereferences it.
        ASSERT_TRUE(oneMatch);
        EXPECT_EQ(namesOf(m_database.ids(oneMatch->setQuery())), expected);
        // The ranking expression, which places excerpts and ranks, reaches the same words; a
        // very common word has none.
        const SearchQueryPlan plan = SearchQueryPlan::make(prefix + QLatin1Char('*'));
        if (plan.rankingExpression) {
            EXPECT_EQ(matchedBy(*plan.rankingExpression), expected);
        }
    }
}

TEST_F(PrefixStemsTest, WidenedPrefixesKeepTheirPlaceInGroups)
{
    const auto names = [&](const char *query) {
        const QueryNode root = SearchQueryParser().parse(QString::fromUtf8(query));
        return namesOf(m_database.ids(SearchQueryCompiler().compile(root)));
    };
    // A widened prefix must stay within its group. ANDed with Zürich, only the arbitrator sentence
    // matches, and NOT removes exactly that one. Under OR, each prefix keeps its stem extras, so
    // negotiable and happy are included.
    EXPECT_EQ(names("arbitra* Zürich"), std::set<std::string> {"arbitrator"});
    EXPECT_EQ(names("arbitra* NOT Zürich"),
              (std::set<std::string> {"arbitration", "arbitrage"}));
    EXPECT_EQ(names("negotiat* OR happin*"),
              (std::set<std::string> {"negotiation", "negotiator",
                                  "negotiable", "happiness",
                                  "happy"}));
}

TEST(PrefixStems, NamesOnlyStemsThePrefixItselfMisses)
{
    // Upper-case input gives the same stem. Common whole words miss no stem and give an empty
    // list, as do an empty string and a two-word input.
    EXPECT_EQ(PrefixStems::missedStems(QStringLiteral("arbitra")).join(u' ').toStdString(), "arbitr");
    EXPECT_EQ(PrefixStems::missedStems(QStringLiteral("ARBITRA")).join(u' ').toStdString(), "arbitr");
    for (const char *word : {"agreement", "court", "payment", "contract"})
        EXPECT_EQ(PrefixStems::missedStems(QString::fromUtf8(word)).join(u' ').toStdString(), "") << word;
    EXPECT_TRUE(PrefixStems::missedStems(QString()).isEmpty());
    EXPECT_TRUE(PrefixStems::missedStems(QStringLiteral("two words")).isEmpty());
}

}
