/*
 * Tests SpellingSuggestion. It checks the pure helpers positiveBareTerms and replacingToken, and
 * then replacement against a real SQLite index on disk. The fixture writes documents through a
 * writable store and opens a fresh read-only store for each lookup. It awaits each suggestion
 * inside the event loop and can drop the vocabulary table to make lookups fail. Console entries
 * are gathered as warnings, and most tests end by requiring that none were logged. A global test
 * environment stops the shared BlockingIOExecutor once every test has run.
 */
#include "App/Search/SpellingSuggestion.h"

#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/MaroviError.h"
#include "Model/QtPrinters.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryParser.h"
#include "Store/SQLiteIndexStore.h"
#include "Store/VocabularyCorrection.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/CancellationSource.h"
#include "Support/DebugConsole.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

// The store calls run on the shared pool; the suite stops the pool the way the
// application does, before the QCoreApplication goes.
class SharedExecutorShutdown : public ::testing::Environment {
public:
    void TearDown() override { BlockingIOExecutor::shutdownShared(); }
};
// Registered during static initialisation; googletest takes ownership of the environment object.
[[maybe_unused]] auto *const s_shutdown = ::testing::AddGlobalTestEnvironment(new SharedExecutorShutdown);

TEST(SpellingSuggestion, PositiveBareTermsLeaveOutNegationsPhrasesAndProximities)
{
    struct Case {
        const char *query;
        QStringList expected;
    };
    // Repeats stay in order. Negated terms are dropped, double NOT included, and so are phrase
    // words and NEAR operands. A wildcard term is kept with its star.
    const std::vector<Case> cases = {
        {"alpha beta alpha", {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("alpha")}},
        {"alpha NOT beta", {QStringLiteral("alpha")}},
        {"NOT (alpha OR beta) gamma", {QStringLiteral("gamma")}},
        {"NOT NOT alpha", {}},
        {"\"alpha beta\" gamma", {QStringLiteral("gamma")}},
        {"alpha NEAR beta gamma", {QStringLiteral("gamma")}},
        {"alpha OR (beta AND NOT gamma) delta*",
         {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("delta*")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.query);
        EXPECT_EQ(SpellingSuggestion::positiveBareTerms(SearchQueryParser().parse(QString::fromUtf8(test.query))),
                  test.expected);
    }
}

TEST(SpellingSuggestion, TokensAreReplacedAsWholeWordsIgnoringCaseAndTakenLiterally)
{
    struct Case {
        const char *name;
        QString token;
        QString replacement;
        QString text;
        QString expected;
    };
    // A word ends only where no letter, digit or underscore of any script follows or precedes it,
    // so hyphens, brackets, quotes and colons are boundaries. Matching ignores case, beyond ASCII
    // too. Dots and plus signs in the token, and $ or backslashes in the replacement, are taken
    // literally. Every occurrence gets the replacement exactly as given, so "Setlement" becomes
    // lower-case "settlement".
    const std::vector<Case> cases = {
        {"every whole word, quotes and operator values included", QStringLiteral("setlement"),
         QStringLiteral("settlement"), QStringLiteral("Setlement \"setlement deal\" in:SETLEMENT setlements"),
         QStringLiteral("settlement \"settlement deal\" in:settlement setlements")},
        {"letters, digits and underscores continue a word", QStringLiteral("memo"), QStringLiteral("note"),
         QStringLiteral("memo2 2memo memo_ _memo xmemo memo-x (memo)"),
         QStringLiteral("memo2 2memo memo_ _memo xmemo note-x (note)")},
        {"letters of any script continue a word", QStringLiteral("memo"), QStringLiteral("note"),
         QStringLiteral("émemo memoé \u0661memo memo"), QStringLiteral("émemo memoé \u0661memo note")},
        {"case is ignored beyond ASCII", QStringLiteral("résumé"), QStringLiteral("cv"),
         QStringLiteral("RÉSUMÉ Résumé"), QStringLiteral("cv cv")},
        {"a dot in the token is only a dot", QStringLiteral("v1.2"), QStringLiteral("v1.3"),
         QStringLiteral("v1.2 v1x2 v1.2.4"), QStringLiteral("v1.3 v1x2 v1.3.4")},
        {"a plus sign in the token is only a plus sign", QStringLiteral("c+"), QStringLiteral("cpp"),
         QStringLiteral("c+ cc+ c c++"), QStringLiteral("cpp cc+ c cpp+")},
        {"dollar signs and backslashes in the replacement stay as written", QStringLiteral("cost"),
         QStringLiteral("$0 \\0 \\1 $1"), QStringLiteral("cost, cost"),
         QStringLiteral("$0 \\0 \\1 $1, $0 \\0 \\1 $1")},
        {"no occurrence leaves the text", QStringLiteral("lease"), QStringLiteral("rent"),
         QStringLiteral("leases released"), QStringLiteral("leases released")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SpellingSuggestion::replacingToken(test.token, test.replacement, test.text), test.expected);
    }
}

// A write store filled with a few documents, and the read-only search store over the same
// file that the suggestion reads.
class SpellingSuggestionStoreTest : public ::testing::Test {
protected:
    // The two file names with ABC and XYZ prefixes feed the short-name lookup. The two settlement
    // texts put "settlement", "agreement" and "plaintiff" into the vocabulary.
    SpellingSuggestionStoreTest()
    {
        store(QStringLiteral("ABC lease renewal.pdf"), QStringLiteral("rent and deposit"));
        store(QStringLiteral("XYZ lease.pdf"), QStringLiteral("rent"));
        store(QStringLiteral("agreement.txt"), QStringLiteral("The settlement agreement with the plaintiff"));
        store(QStringLiteral("settlement.txt"), QStringLiteral("settlement agreement signed by the plaintiff"));
    }

    // Builds a document with fixed metadata and the upper-cased suffix as its type, and applies it
    // as one upsert through m_writer.
    void store(const QString &fileName, const QString &text)
    {
        IndexedDocumentMutation mutation;
        mutation.document.rootPath = QStringLiteral("/root");
        mutation.document.path = QStringLiteral("/root/") + fileName;
        mutation.document.fileName = fileName;
        mutation.document.fileType = QFileInfo(fileName).suffix().toUpper();
        mutation.document.size = 4096;
        mutation.document.modifiedAt = 1'700'000'000;
        mutation.document.fingerprint = QStringLiteral("fp-") + fileName;
        mutation.document.parserVersion = QStringLiteral("plain-v1");
        mutation.document.lastIndexedAt = 1'700'000'500;
        mutation.document.lastSeenAt = 1'700'000'500;
        mutation.text = text;
        m_writer.apply({IndexPersistenceOperation::upsert(std::move(mutation))});
    }

    std::shared_ptr<SQLiteIndexStore> searchStore() const
    {
        // Each call opens its own store on the same file, this one with the flag the writer's
        // store does not use.
        return std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("veltora.sqlite3")), true);
    }

    // The short-name lookup's budget is the search's, a few tens of milliseconds; these
    // tests are about what it finds, so a loaded machine must not cut it short.
    std::optional<QString> suggestion(const QString &query, const SearchResultFilters &filters = {},
                                      const CancellationToken &token = {})
    {
        // The operator parser splits in:, from: and to: operators out of the text before the plan
        // is made.
        const SearchQueryPlan plan = SearchQueryPlan::make(SearchOperatorParser::parse(query).query);
        // awaitInEventLoop spins the event loop until the lookup's result is ready.
        return awaitInEventLoop(SpellingSuggestion::replacement(query, plan, filters, searchStore(), &console, token,
                                                                std::chrono::minutes(1)));
    }

    // Uses a raw sqlite3 connection to drop the vocabulary table. The handle is closed before the
    // drop's result is asserted, so a failed drop still closes it.
    void dropVocabulary() const
    {
        sqlite3 *database = nullptr;
        ASSERT_EQ(sqlite3_open(m_folder.filePath(QStringLiteral("veltora.sqlite3")).toUtf8().constData(), &database),
                  SQLITE_OK);
        const int result = sqlite3_exec(database, "DROP TABLE document_content_vocab;", nullptr, nullptr, nullptr);
        sqlite3_close(database);
        ASSERT_EQ(result, SQLITE_OK);
    }

    QStringList warnings() const
    {
        QStringList messages;
        for (const DebugLogEntry &entry : console.entries()) {
            // Each logged entry must be a warning; any other level fails the calling test.
            EXPECT_EQ(entry.level, DebugLogLevel::warning) << entry.message.toStdString();
            messages.append(entry.message);
        }
        return messages;
    }

private:
    // Members are built in declaration order, so the folder exists before the writer and
    // preferences open files in it, and the console gets built preferences.
    TemporaryFolder m_folder;
    SQLiteIndexStore m_writer{m_folder.filePath(QStringLiteral("veltora.sqlite3")), false};
    AppPreferences m_preferences{m_folder.filePath(QStringLiteral("settings.json"))};

protected:
    DebugConsole console{nullptr, m_preferences};
};

TEST_F(SpellingSuggestionStoreTest, CorrectedQueriesComeFromFileNamesAndTheVocabulary)
{
    // Two words this table relies on being correctable when looked up at all.
    ASSERT_EQ(searchStore()->vocabularyCorrection(QStringLiteral("setlment")).suggestion,
              (VocabularySuggestion{QStringLiteral("settlement"), 2}));
    ASSERT_EQ(searchStore()->vocabularyCorrection(QStringLiteral("andd")).suggestion->term, QStringLiteral("and"));

    SearchResultFilters elsewhere;
    elsewhere.rootPathPrefix = QStringLiteral("/elsewhere");
    struct Case {
        const char *query;
        std::optional<QString> expected;
        SearchResultFilters filters;
    };
    // Bare words and phrase words are corrected, while NOT and NEAR operands stay as typed. In the
    // five-word case "setlment" stays as typed, although looked up alone it corrects. Words with a
    // hyphen, apostrophe or underscore get no suggestion, and neither do the short pair or the
    // query whose only wrong word is "andd". "abd" becomes the file-name prefix "ABC" unless
    // in:elsewhere, a root filter elsewhere, or to: rules that out; from: and in:root are kept.
    const std::vector<Case> cases = {
        {"setlement agreement", QStringLiteral("settlement agreement"), {}},
        {"agreemnet NOT setlement", QStringLiteral("agreement NOT setlement"), {}},
        {"Setlement \"setlement agreement\"", QStringLiteral("settlement \"settlement agreement\""), {}},
        {"agreemnet NEAR setlement plantiff", QStringLiteral("agreemnet NEAR setlement plaintiff"), {}},
        {"agreemnet agreemnet plantiff setlement setlment",
         QStringLiteral("agreement agreement plaintiff settlement setlment"), {}},
        {"agreemnet-draft", std::nullopt, {}},
        {"plaintif's", std::nullopt, {}},
        {"setl_ment", std::nullopt, {}},
        {"agr sig", std::nullopt, {}},
        {"agreement andd plaintiff", std::nullopt, {}},
        {"agreement plaintiff", std::nullopt, {}},
        {"from:anna agreemnet", QStringLiteral("from:anna agreement"), {}},
        {"abd lease", QStringLiteral("ABC lease"), {}},
        {"in:root abd lease", QStringLiteral("in:root ABC lease"), {}},
        {"abd lease in:elsewhere", std::nullopt, {}},
        {"abd lease", std::nullopt, elsewhere},
        {"to:anna abd lease", std::nullopt, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.query);
        EXPECT_EQ(suggestion(QString::fromUtf8(test.query), test.filters), test.expected);
    }
    EXPECT_EQ(warnings(), QStringList());
}

TEST_F(SpellingSuggestionStoreTest, CorrectionsAreWordsAsWrittenAndNoneForWordsThatFindDocuments)
{
    store(QStringLiteral("cake.txt"), QStringLiteral("Dark chocolate cake"));
    store(QStringLiteral("drinks.txt"), QStringLiteral("Hot chocolate and tea"));
    store(QStringLiteral("bread.txt"), QStringLiteral("Recipes, recipes and one recipe for bread"));
    store(QStringLiteral("customers.txt"), QStringLiteral("The customer database"));
    store(QStringLiteral("sets.txt"), QStringLiteral("Each element of the set"));
    store(QStringLiteral("numbers.txt"), QStringLiteral("Even numbers, even so"));
    store(QStringLiteral("odd.txt"), QStringLiteral("even or odd"));

    struct Case {
        const char *query;
        std::optional<QString> expected;
    };
    // Corrections take the form written in the documents. The two-word query changes only the word
    // that finds nothing as typed.
    const std::vector<Case> cases = {
        // Found two documents through "chocolate" as typed: nothing to correct.
        {"chocolat", std::nullopt},
        {"recipie", QStringLiteral("recipe")},
        {"databse", QStringLiteral("database")},
        {"elernent", QStringLiteral("element")},
        {"chocolat recipie", QStringLiteral("chocolat recipe")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.query);
        EXPECT_EQ(suggestion(QString::fromUtf8(test.query)), test.expected);
    }
    EXPECT_EQ(warnings(), QStringList());
}

TEST_F(SpellingSuggestionStoreTest, CancelledLookupsSuggestNothingAndLogNothing)
{
    const CancellationSource source;
    // The token is cancelled before any lookup, covering both a short-name and a vocabulary query.
    source.cancel();
    for (const QString &query : {QStringLiteral("abd lease"), QStringLiteral("setlement agreement")}) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(suggestion(query, {}, source.token()), std::nullopt);
    }
    EXPECT_EQ(warnings(), QStringList());
}

TEST_F(SpellingSuggestionStoreTest, FailedLookupsAreLoggedAndSkipped)
{
    dropVocabulary();
    QString failure;
    try {
        searchStore()->vocabularyCorrection(QStringLiteral("lease"));
    } catch (const std::exception &error) {
        // The store's own error text is captured so the expected warnings can match it exactly.
        failure = errorDescription(error);
    }
    ASSERT_FALSE(failure.isEmpty());

    EXPECT_EQ(suggestion(QStringLiteral("abd lease agreemnet")), std::nullopt);
    // One warning for the short-name lookup, then one for each word looked up, "lease" and
    // "agreemnet", in that order; "abd" gets no word-lookup line.
    const QStringList expected = {
        QStringLiteral("Short-name suggestion unavailable: ") + failure,
        QStringLiteral("Spelling suggestion lookup failed for 'lease': ") + failure,
        QStringLiteral("Spelling suggestion lookup failed for 'agreemnet': ") + failure,
    };
    EXPECT_EQ(warnings(), expected);
}

TEST_F(SpellingSuggestionStoreTest, FailedLookupsWithoutAConsoleSuggestNothing)
{
    dropVocabulary();
    const QString query = QStringLiteral("abd lease agreemnet");
    // Here the plan is made straight from the query string, and a null console must still yield no
    // suggestion once lookups fail.
    const SearchQueryPlan plan = SearchQueryPlan::make(query);
    EXPECT_EQ(awaitInEventLoop(SpellingSuggestion::replacement(query, plan, {}, searchStore(), nullptr, {},
                                                               std::chrono::minutes(1))),
              std::nullopt);
}

}
