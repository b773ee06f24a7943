/*
 * Tests the store's vocabulary: counting documents per word stem, suggesting spellings for unknown
 * words, and rebuilding a vocabulary cache bucket by bucket. The fixture stores a small
 * multilingual corpus through StoredDocumentFixture and checks raw rows through other(). The
 * rebuild is a coroutine awaited in an event loop, working on a separate write store shared with
 * the blocking I/O pool. A global environment shuts that pool down once all tests are done. Tests
 * cover resuming after a restart, cancellation, the empty index and the rule for when the cache is
 * stale.
 */
#include "StoredDocumentFixture.h"
#include "Support/AwaitInEventLoop.h"

#include "Model/QtPrinters.h"
#include "Model/SQLiteError.h"
#include "Store/VocabularyCacheBucket.h"
#include "Store/VocabularyCacheRebuild.h"
#include "Store/VocabularyCorrection.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The rebuild runs its steps on the shared pool; the suite stops the pool the way the
// application does, before the QCoreApplication goes.
class SharedExecutorShutdown : public ::testing::Environment {
public:
    // An environment's TearDown runs once after every test, so the pool outlives all rebuilds.
    void TearDown() override { BlockingIOExecutor::shutdownShared(); }
};
// gtest takes ownership of the environment; registering it during static initialization puts it in
// place before the tests run.
[[maybe_unused]] auto *const s_shutdown = ::testing::AddGlobalTestEnvironment(new SharedExecutorShutdown);

// Words of several first characters, in Latin with and without diacritics, Greek and
// Cyrillic, so the rebuild crosses buckets of one- and two-byte UTF-8 characters.
const QStringList corpus = {
    QStringLiteral("Engagement letter for the settlement agreement, running late"),
    QStringLiteral("The agreement was signed; the settlement is final"),
    QStringLiteral("Résumé of Müller, naïve café notes"),
    QStringLiteral("Σύμβαση μίσθωσης και συμφωνία"),
    QStringLiteral("Договор аренды и соглашение"),
    QStringLiteral("Pleadings filed under rule 12(b)(6) by the plaintiff"),
    QStringLiteral("Plaintiff runs the deposition schedule"),
    QStringLiteral("Zoning variance hearing minutes"),
};

class VocabularyTest : public StoredDocumentFixture {
protected:
    // Stores doc0.txt to doc7.txt, one corpus line each.
    void indexCorpus()
    {
        for (qsizetype index = 0; index < corpus.size(); ++index)
            stored(documentNamed(QStringLiteral("doc%1.txt").arg(index)), corpus[index]);
    }

    qint64 vocabularySize() const { return integer(QStringLiteral("SELECT COUNT(*) FROM document_content_vocab;")); }

    // Every vocabulary term with its document count, as the cache must hold them.
    QStringList vocabularyRows(const QString &table) const
    {
        // Rows read "term:doc" in term order, so two tables compare equal only when they hold the
        // same terms with the same document counts.
        return other().texts(QStringLiteral("SELECT term || ':' || doc FROM ") + table + QStringLiteral(" ORDER BY term;"));
    }

    QString metaValue(const QString &key) const
    {
        return text(QStringLiteral("SELECT value FROM vocabulary_cache_meta WHERE key = '") + key + QStringLiteral("';"));
    }

    // A second write connection the rebuild coroutine can share with the pool.
    std::shared_ptr<SQLiteIndexStore> sharedStore() const
    {
        // A new store each call; the shared_ptr keeps it alive while the coroutine's steps run on
        // the pool.
        return std::make_shared<SQLiteIndexStore>(databasePath(), false);
    }
};

TEST_F(VocabularyTest, OccurrencesCountDocumentsOfTheStemWhateverTheCaseOrAccents)
{
    indexCorpus();
    struct Case {
        QString word;
        qint64 documents;
    };
    // Case, plural and diacritics all map to one stem: "RESUME" finds "Résumé", while
    // "arbitration" and the empty word find nothing.
    const std::vector<Case> cases = {
        {QStringLiteral("agreement"), 2},
        {QStringLiteral("Agreements"), 2},
        // "running" and "runs" both stem to "run".
        {QStringLiteral("running"), 2},
        {QStringLiteral("Running"), 2},
        {QStringLiteral("run"), 2},
        {QStringLiteral("RESUME"), 1},
        {QStringLiteral("Σύμβαση"), 1},
        {QStringLiteral("договор"), 1},
        {QStringLiteral("arbitration"), 0},
        {QString(), 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.word.toStdString());
        EXPECT_EQ(store().vocabularyOccurrences(test.word), test.documents);
    }
}

TEST_F(VocabularyTest, CorrectionsSuggestNearTermsOnlyForUnknownWords)
{
    indexCorpus();
    struct Case {
        QString word;
        std::optional<QString> suggestion;
        qint64 baseline;
    };
    // baseline is the word's own document count; a suggestion appears only when the word is
    // unknown, and a known word like "agreement" gets none.
    const std::vector<Case> cases = {
        {QStringLiteral("agreement"), std::nullopt, 2},
        {QStringLiteral("agreemnet"), QStringLiteral("agreement"), 0},
        {QStringLiteral("setlement"), QStringLiteral("settlement"), 0},
        {QStringLiteral("Plaintif"), QStringLiteral("plaintiff"), 0},
        // The tokenizer removes diacritics from Latin letters only.
        {QStringLiteral("Σύμβσαη"), QStringLiteral("σύμβαση"), 0},
        {QStringLiteral("Mülller"), QStringLiteral("muller"), 0},
        {QStringLiteral("догвоор"), QStringLiteral("договор"), 0},
        {QStringLiteral("Мüller"), std::nullopt, 0},
        {QStringLiteral("xylophone"), std::nullopt, 0},
        {QString(), std::nullopt, 0},
    };
    // Run once with no cache built and once after a rebuild, expecting the same answers from the
    // live vocabulary and from the cache.
    auto check = [&](const char *when) {
        for (const Case &test : cases) {
            SCOPED_TRACE(std::string(when) + " " + test.word.toStdString());
            const VocabularyCorrection correction = store().vocabularyCorrection(test.word);
            EXPECT_EQ(correction.baseline, test.baseline);
            EXPECT_EQ(correction.suggestion ? std::optional<QString>(correction.suggestion->term) : std::nullopt,
                      test.suggestion);
        }
    };
    check("live");
    awaitInEventLoop(rebuildVocabularyCache(sharedStore(), CancellationToken()));
    check("cached");
}

// What a person is offered: the written word of the best term, not the term itself.
TEST_F(VocabularyTest, SpellingCorrectionsOfferWordsAsTheTextWritesThem)
{
    const QStringList texts = {
        QStringLiteral("Dark chocolate cake"),
        QStringLiteral("Hot chocolate"),
        // "recipes" is the more frequent form, "recipe" the one nearer the misspelling.
        QStringLiteral("Recipes, recipes and more RECIPES: one recipe for bread"),
        QStringLiteral("The database holds the customer databases"),
        QStringLiteral("Each element of the set"),
        QStringLiteral("Even numbers"),
        QStringLiteral("even so"),
        QStringLiteral("even or odd, eleven in all, to elect"),
        QStringLiteral("Brief an Müller"),
    };
    for (qsizetype index = 0; index < texts.size(); ++index)
        stored(documentNamed(QStringLiteral("doc%1.txt").arg(index)), texts[index]);
    // A word only a file name holds.
    stored(documentNamed(QStringLiteral("Invoice.pdf")), QStringLiteral("amount due"));

    struct Case {
        QString word;
        std::optional<VocabularySuggestion> suggestion;
        qint64 baseline;
    };
    // Unlike vocabularyCorrection, which offers the stemmed term "muller", spellingCorrection
    // offers the word as written, so "Mülller" gets "müller".
    const std::vector<Case> cases = {
        // "chocolat" finds the two documents through "chocolate", as a search does.
        {QStringLiteral("chocolat"), std::nullopt, 2},
        {QStringLiteral("chocolate"), std::nullopt, 2},
        {QStringLiteral("recipie"), VocabularySuggestion{QStringLiteral("recipe"), 1}, 0},
        {QStringLiteral("databse"), VocabularySuggestion{QStringLiteral("database"), 1}, 0},
        // The stem "elern" is two edits from "even" and three from "element", yet the word
        // as typed is two edits from "element" and five from "even".
        {QStringLiteral("elernent"), VocabularySuggestion{QStringLiteral("element"), 1}, 0},
        {QStringLiteral("Mülller"), VocabularySuggestion{QStringLiteral("müller"), 1}, 0},
        {QStringLiteral("invoce"), VocabularySuggestion{QStringLiteral("invoice"), 1}, 0},
        {QStringLiteral("xylophone"), std::nullopt, 0},
        {QString(), std::nullopt, 0},
    };
    // Turns a suggestion into "term:occurrences", so a mismatch prints readably.
    const auto shown = [](const std::optional<VocabularySuggestion> &suggestion) {
        return suggestion ? std::optional(suggestion->term + u':' + QString::number(suggestion->occurrences))
                          : std::nullopt;
    };
    // A read-only store is enough for lookups.
    const SQLiteIndexStore reader(databasePath(), true);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.word.toStdString());
        const VocabularyCorrection correction = reader.spellingCorrection(test.word);
        EXPECT_EQ(shown(correction.suggestion), shown(test.suggestion));
        EXPECT_EQ(correction.baseline, test.baseline);
    }
}

TEST_F(VocabularyTest, RebuildCopiesEveryTermOnceAndLookupsReadTheCacheOnlyWhenComplete)
{
    indexCorpus();
    const std::shared_ptr<SQLiteIndexStore> writer = sharedStore();
    // Nothing has been built yet, so a rebuild is due.
    EXPECT_TRUE(store().vocabularyCacheNeedsRebuild());

    const qint64 copied = awaitInEventLoop(rebuildVocabularyCache(writer, CancellationToken()));

    // The returned count equals the number of vocabulary terms, so each term was copied once.
    EXPECT_EQ(copied, vocabularySize());
    EXPECT_EQ(vocabularyRows(QStringLiteral("vocabulary_cache")), vocabularyRows(QStringLiteral("document_content_vocab")));
    // The derived columns first_char and term_length must agree with each term.
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM vocabulary_cache WHERE first_char <> substr(term, 1, 1) "
                                     "OR term_length <> length(term);")),
              0);
    // A finished build records "complete" and the 8 documents it saw, and leaves no cursor and no
    // staging table behind.
    EXPECT_EQ(metaValue(QStringLiteral("state")), QStringLiteral("complete"));
    EXPECT_EQ(metaValue(QStringLiteral("built_document_count")), QString::number(corpus.size()));
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM vocabulary_cache_meta WHERE key = 'next_start';")), 0);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'vocabulary_cache_staging';")),
              0);
    EXPECT_FALSE(store().vocabularyCacheNeedsRebuild());

    // A term that only the cache holds proves which source a lookup read.
    other().execute(QStringLiteral("INSERT INTO vocabulary_cache VALUES ('q', 7, 3, 'quorums');"));
    const SQLiteIndexStore reader(databasePath(), true);
    // The reader finds "quorums" for "quorumz" through the cache, with its 3 occurrences.
    EXPECT_EQ(reader.vocabularyCorrection(QStringLiteral("quorumz")).suggestion,
              (VocabularySuggestion{QStringLiteral("quorums"), 3}));
    other().execute(QStringLiteral("UPDATE vocabulary_cache_meta SET value = 'building' WHERE key = 'state';"));
    // With state "building" the cache is ignored, and the live vocabulary has no such term.
    EXPECT_EQ(reader.vocabularyCorrection(QStringLiteral("quorumz")).suggestion, std::nullopt);
}

TEST_F(VocabularyTest, InterruptedRebuildResumesAtTheFirstUncommittedBucket)
{
    indexCorpus();
    const std::optional<QString> first = store().beginVocabularyCacheRebuild();
    ASSERT_TRUE(first);
    // The cursor starts at the first term in the vocabulary table's own order.
    EXPECT_EQ(*first, other().texts(QStringLiteral("SELECT term FROM document_content_vocab LIMIT 1;")).front());
    const VocabularyCacheBucket bucket = store().buildVocabularyCacheBucket(*first);
    ASSERT_TRUE(bucket.next);
    EXPECT_GT(bucket.insertedTerms, 0);
    // Each bucket stores the start of the next bucket as next_start, so a restart can resume
    // there.
    EXPECT_EQ(metaValue(QStringLiteral("next_start")), *bucket.next);

    // As after a restart: a new store object picks up where the old one stopped.
    reopenStore();
    EXPECT_TRUE(store().vocabularyCacheNeedsRebuild());
    // The new store resumes at the stored cursor instead of starting over.
    EXPECT_EQ(store().beginVocabularyCacheRebuild(), bucket.next);
    const qint64 rest = awaitInEventLoop(rebuildVocabularyCache(sharedStore(), CancellationToken()));

    // The two parts together cover every term, and the next check shows no term was copied twice.
    EXPECT_EQ(bucket.insertedTerms + rest, vocabularySize());
    EXPECT_EQ(vocabularyRows(QStringLiteral("vocabulary_cache")), vocabularyRows(QStringLiteral("document_content_vocab")));
}

TEST_F(VocabularyTest, CancelledRebuildCopiesNothingMore)
{
    indexCorpus();
    CancellationSource source;
    // Cancelled before the rebuild starts, so it throws CancellationError and the cache stays
    // marked stale.
    source.cancel();
    EXPECT_THROW(awaitInEventLoop(rebuildVocabularyCache(sharedStore(), source.token())), CancellationError);
    EXPECT_TRUE(store().vocabularyCacheNeedsRebuild());
}

TEST_F(VocabularyTest, EmptyIndexFinishesAtOnceUntilDocumentsArrive)
{
    // With no terms there is no cursor, and the cache is marked complete at once with a built
    // count of 0.
    EXPECT_EQ(store().beginVocabularyCacheRebuild(), std::nullopt);
    EXPECT_EQ(metaValue(QStringLiteral("state")), QStringLiteral("complete"));
    EXPECT_EQ(metaValue(QStringLiteral("built_document_count")), QStringLiteral("0"));
    EXPECT_FALSE(store().vocabularyCacheNeedsRebuild());

    stored(documentNamed(QStringLiteral("first.txt")), QStringLiteral("engagement"));
    EXPECT_TRUE(store().vocabularyCacheNeedsRebuild());
}

TEST_F(VocabularyTest, ContentChangesOfTenPercentWantARebuild)
{
    for (int index = 0; index < 10; ++index)
        stored(documentNamed(QStringLiteral("doc%1.txt").arg(index)), QStringLiteral("settlement terms"));
    awaitInEventLoop(rebuildVocabularyCache(sharedStore(), CancellationToken()));
    EXPECT_FALSE(store().vocabularyCacheNeedsRebuild());

    // 10 -> 11 indexed documents is a change of 10 %.
    stored(documentNamed(QStringLiteral("doc10.txt")), QStringLiteral("new matter"));
    EXPECT_TRUE(store().vocabularyCacheNeedsRebuild());
    // Back to 10 documents, a zero change.
    store().deleteDocuments(QStringLiteral("/root/doc10.txt"));
    EXPECT_FALSE(store().vocabularyCacheNeedsRebuild());
    // Documents that are not indexed do not count.
    DocumentRecord failed = documentNamed(QStringLiteral("broken.pdf"));
    failed.extractionStatus = ExtractionStatus::failed;
    stored(failed, QString());
    // A failed document adds nothing to the indexed count.
    EXPECT_FALSE(store().vocabularyCacheNeedsRebuild());
}

TEST_F(VocabularyTest, NeedsRebuildComparesIndexedCountWithTheBuiltCount)
{
    store().beginVocabularyCacheRebuild();
    struct Case {
        QString state;
        QString built;
        int indexed;
        bool needed;
    };
    // With 1000 built, 1099 and 901 pass while 1100 and 900 want a rebuild, so a change of 10 % or
    // more triggers it. "+1000" reads as 1000; "many" behaves like 0. State "building" always
    // wants a rebuild.
    const std::vector<Case> cases = {
        {QStringLiteral("complete"), QStringLiteral("1000"), 1099, false},
        {QStringLiteral("complete"), QStringLiteral("1000"), 901, false},
        {QStringLiteral("complete"), QStringLiteral("1000"), 1100, true},
        {QStringLiteral("complete"), QStringLiteral("1000"), 900, true},
        {QStringLiteral("complete"), QStringLiteral("+1000"), 1000, false},
        {QStringLiteral("complete"), QStringLiteral("0"), 0, false},
        {QStringLiteral("complete"), QStringLiteral("0"), 1, true},
        {QStringLiteral("complete"), QStringLiteral("many"), 0, false},
        {QStringLiteral("complete"), QStringLiteral("many"), 1, true},
        {QStringLiteral("building"), QStringLiteral("1000"), 1000, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.state.toStdString() + " " + test.built.toStdString() + " " + std::to_string(test.indexed));
        other().execute(QStringLiteral("DELETE FROM documents; UPDATE vocabulary_cache_meta SET value = '%1' WHERE key = "
                                       "'state'; UPDATE vocabulary_cache_meta SET value = '%2' WHERE key = "
                                       "'built_document_count';")
                            .arg(test.state, test.built));
        // The anchor's WHERE yields no rows when the count is 0; otherwise the recursion makes
        // rows 1 to N.
        other().execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 WHERE %1 > 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO documents (root_path, path, file_name, file_type, size, modified_at, "
                                       "fingerprint, parser_version, last_indexed_at, last_seen_at, extraction_status) "
                                       "SELECT '/r', '/r/' || i, i, 'txt', 1, 1, 'f', 'v', 1, 1, 'indexed' FROM n;")
                            .arg(test.indexed));
        EXPECT_EQ(store().vocabularyCacheNeedsRebuild(), test.needed);
    }
    other().execute(QStringLiteral("DROP TABLE vocabulary_cache_meta;"));
    // Without the meta table the cache counts as stale rather than raising an error.
    EXPECT_TRUE(store().vocabularyCacheNeedsRebuild());
}

TEST_F(VocabularyTest, EmptyCursorIsAnError)
{
    // Begins a rebuild first, so only the empty cursor can be the cause of the error.
    store().beginVocabularyCacheRebuild();
    try {
        store().buildVocabularyCacheBucket(QString());
        FAIL() << "an empty cursor was accepted";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Vocabulary cache cursor is empty"));
    }
}

}
