/*
 * Answers vocabulary questions for the store: how many documents contain a word's stem, which
 * correction to offer for an unknown word, and a cache of vocabulary rows grouped by first
 * character and term length that makes candidate lookup cheaper. Public entry points take m_mutex
 * and then call private helpers that expect the lock to be held. A word is lowercased and stemmed
 * through a temporary FTS5 table. Candidate rows then come from the finished cache or, failing
 * that, straight from document_content_vocab. The cache is built in steps:
 * beginVocabularyCacheRebuild returns a cursor term, each buildVocabularyCacheBucket call stages
 * one first-scalar range and returns the next cursor, and the last step renames the staging table
 * into place; progress kept in vocabulary_cache_meta lets an interrupted build resume.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/SQLiteError.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SpellingDistance.h"
#include "Query/StoredTextReader.h"
#include "Query/WrittenForms.h"
#include "Store/SQLiteConnection.h"
#include "Store/SpellingCandidates.h"
#include "Store/VocabularyCacheBucket.h"
#include "Store/VocabularyCorrection.h"
#include "Store/VocabularyRange.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <variant>

using SpellingCandidates::PrefilterRow;

namespace {

// The first column of the first row when it has the storage class of T; anything else
// counts as absent.
template<typename T>
std::optional<T> firstValue(const std::vector<SQLiteRow> &rows)
{
    if (rows.empty() || rows.front().values.empty())
        return std::nullopt;
    // std::get_if yields null when the column holds another alternative, for example an integer
    // when T is QString.
    const T *value = std::get_if<T>(&rows.front().values.front());
    return value ? std::optional<T>(*value) : std::nullopt;
}

// Keys and values of vocabulary_cache_meta: state is building or complete, next_start holds the
// cursor of an unfinished build, and built_document_count the indexed count when the last build
// finished.
const QString stateKey = QStringLiteral("state");
const QString nextStartKey = QStringLiteral("next_start");
const QString builtDocumentCountKey = QStringLiteral("built_document_count");
const QString buildingState = QStringLiteral("building");
const QString completeState = QStringLiteral("complete");

const QString indexedCountSQL = QStringLiteral("SELECT COUNT(*) FROM documents WHERE extraction_status = 'indexed';");

// The first term of the vocabulary at or after the bound, in SQLite's (code-point) order.
const QString firstTermFromSQL = QStringLiteral("SELECT term FROM document_content_vocab WHERE term >= ? LIMIT 1;");

// A stored count with an optional sign; anything else reads as 0, as if never built.
qint64 decimalOrZero(const std::optional<QString> &text)
{
    if (!text)
        return 0;
    bool ok = false;
    // Base 10 only, so text such as "12a" fails to parse and reads as 0.
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? value : 0;
}

// A term's written form is read from the beginnings of the few documents where, among
// its first occurrences in the index, it comes earliest: a bounded read whatever the
// size of the documents.
constexpr int writtenFormInstances = 256;
constexpr qsizetype writtenFormDocuments = 3;
constexpr int writtenFormBytes = 32 * 1024;

// Keeps rows whose first column is text and second an integer; shorter rows or other storage
// classes are dropped silently.
std::vector<PrefilterRow> prefilterRows(const std::vector<SQLiteRow> &rows)
{
    std::vector<PrefilterRow> read;
    read.reserve(rows.size());
    for (const SQLiteRow &row : rows) {
        if (row.values.size() < 2)
            continue;
        const QString *term = std::get_if<QString>(&row.values[0]);
        const qint64 *documents = std::get_if<qint64>(&row.values[1]);
        if (term && documents)
            read.push_back({*term, *documents});
    }
    return read;
}

} // namespace

// The document count of the word's stem, 0 when the stem is not a vocabulary term.
qint64 SQLiteIndexStore::vocabularyOccurrences(const QString &word) const
{
    const QMutexLocker locker(&m_mutex);
    return occurrencesInVocabulary(word);
}

// Returns only a baseline for a known word; for an unknown one it offers the top-ranked candidate
// as its stored term, not as a written form.
VocabularyCorrection SQLiteIndexStore::vocabularyCorrection(const QString &word) const
{
    const QMutexLocker locker(&m_mutex);
    VocabularyCorrection correction;
    correction.baseline = occurrencesInVocabulary(word);
    if (correction.baseline > 0)
        return correction;
    const QList<VocabularySuggestion> ranked = SpellingCandidates::rankedSuggestions(vocabularyCandidates(word.toLower()));
    if (!ranked.isEmpty())
        correction.suggestion = ranked.front();
    return correction;
}

// Unlike vocabularyCorrection, this also counts documents matched through the compiled word
// expression, and offers candidates in the form they are written in documents.
VocabularyCorrection SQLiteIndexStore::spellingCorrection(const QString &word) const
{
    const QMutexLocker locker(&m_mutex);
    VocabularyCorrection correction;
    correction.baseline = occurrencesInVocabulary(word);
    // A word whose stem is not a vocabulary term can still match documents through the query
    // expression; any such match means no correction is offered.
    if (correction.baseline == 0)
        correction.baseline = documentsMatchingWord(word);
    if (correction.baseline > 0)
        return correction;
    const QString typed = word.toLower();
    const QList<VocabularySuggestion> ranked = SpellingCandidates::rankedSuggestions(vocabularyCandidates(typed));
    // The written forms decide among the candidates, since they are what is offered; the
    // earlier candidate stays ahead of an equally near one.
    std::optional<int> bestDistance;
    for (const VocabularySuggestion &candidate : SpellingCandidates::writtenFormCandidates(typed, ranked)) {
        const std::optional<QString> written = writtenFormOf(candidate.term, typed);
        // Candidates with no written form found in the sampled documents are skipped, so the
        // suggestion may stay empty.
        if (!written)
            continue;
        const int distance = SpellingDistance::distance(typed, *written);
        // Strict comparison: with written forms at distances 2, 1 and 1, the first one at distance
        // 1 wins.
        if (!bestDistance || distance < *bestDistance) {
            bestDistance = distance;
            correction.suggestion = VocabularySuggestion{*written, candidate.occurrences};
        }
    }
    return correction;
}

bool SQLiteIndexStore::vocabularyCacheNeedsRebuild() const
{
    const QMutexLocker locker(&m_mutex);
    if (!tableExists(QStringLiteral("vocabulary_cache_meta")))
        return true;
    if (vocabularyCacheMetaValue(stateKey) != completeState)
        return true;
    const qint64 built = decimalOrZero(vocabularyCacheMetaValue(builtDocumentCountKey));
    const qint64 indexed = m_connection->scalarInt(indexedCountSQL);
    // Never built, or a count that does not parse: rebuild only when some document is indexed.
    if (built < 1)
        return indexed > 0;
    // Rebuild once drift reaches a tenth of the built count: built 1000 and indexed 1100 gives 100
    // * 10 >= 1000, a rebuild; indexed 1099 gives 990, none.
    return std::llabs(indexed - built) * 10 >= built;
}

std::optional<QString> SQLiteIndexStore::beginVocabularyCacheRebuild()
{
    const QMutexLocker locker(&m_mutex);
    ensureVocabularyTable();
    m_connection->query(QStringLiteral("CREATE TABLE IF NOT EXISTS vocabulary_cache_meta (\n"
                                       "    key TEXT PRIMARY KEY,\n"
                                       "    value TEXT NOT NULL\n"
                                       ");"));
    // An interrupted build resumes at its stored cursor without dropping staging, so rows already
    // staged are kept; building with no cursor falls through to a fresh start.
    if (vocabularyCacheMetaValue(stateKey) == buildingState) {
        if (std::optional<QString> resumeAt = vocabularyCacheMetaValue(nextStartKey))
            return resumeAt;
    }

    // The staging reset and the state change commit together, so the meta state never says
    // building while an old staging table remains.
    m_connection->withTransaction([this] {
        m_connection->query(QStringLiteral("DROP TABLE IF EXISTS vocabulary_cache_staging;"));
        // The key orders rows by first character, length and descending document count, matching
        // the per-length lookups in cachedVocabularyPrefilter.
        m_connection->query(QStringLiteral("CREATE TABLE vocabulary_cache_staging (\n"
                                           "    first_char TEXT NOT NULL,\n"
                                           "    term_length INTEGER NOT NULL,\n"
                                           "    doc INTEGER NOT NULL,\n"
                                           "    term TEXT NOT NULL,\n"
                                           "    PRIMARY KEY (first_char, term_length, doc DESC, term)\n"
                                           ") WITHOUT ROWID;"));
        setVocabularyCacheMetaValue(buildingState, stateKey);
        setVocabularyCacheMetaValue(std::nullopt, nextStartKey);
    });

    // An empty vocabulary finalizes at once with an empty cache and returns nullopt, meaning there
    // are no buckets to build.
    const std::optional<QString> first =
        firstValue<QString>(m_connection->query(QStringLiteral("SELECT term FROM document_content_vocab LIMIT 1;")));
    if (first) {
        m_connection->withTransaction([this, &first] { setVocabularyCacheMetaValue(first, nextStartKey); });
        return first;
    }
    m_connection->withTransaction([this] { finalizeVocabularyCacheRebuildInTransaction(); });
    return std::nullopt;
}

// Only the cursor's first scalar matters: the bucket covers every term from that scalar's text up
// to its upper bound, whatever else the cursor holds.
VocabularyCacheBucket SQLiteIndexStore::buildVocabularyCacheBucket(const QString &startingAt)
{
    const QMutexLocker locker(&m_mutex);
    const std::optional<char32_t> first = VocabularyRange::firstScalar(startingAt);
    if (!first)
        throw SQLiteError::message(QStringLiteral("Vocabulary cache cursor is empty"));
    const QString lowerBound = VocabularyRange::text(*first);
    const std::optional<QString> upperBound = VocabularyRange::upperBound(*first);

    return m_connection->withTransaction([&] {
        QString insert = QStringLiteral("INSERT OR IGNORE INTO vocabulary_cache_staging (first_char, term_length, doc, term)\n"
                                        "SELECT ?, length(term), doc, term\n"
                                        "FROM document_content_vocab\n"
                                        "WHERE term >= ?");
        // The lower bound is bound twice, once as the stored first_char value and once as the
        // start of the term range.
        std::vector<SQLiteBindable> bindings{lowerBound, lowerBound};
        // Without an upper bound the range is open-ended, so this bucket takes all remaining terms
        // and finishes the build.
        if (upperBound) {
            insert += QStringLiteral(" AND term < ?");
            bindings.emplace_back(*upperBound);
        }
        insert += QStringLiteral(";");
        // OR IGNORE lets a bucket re-run after a resume without failing on rows already staged.
        m_connection->query(insert, bindings);

        VocabularyCacheBucket bucket;
        // Counts only the rows the INSERT actually added; ignored duplicates are not included.
        bucket.insertedTerms = sqlite3_changes64(m_connection->handle());
        if (upperBound) {
            // The next cursor is recorded in the same transaction as the inserted rows, so staging
            // and cursor stay consistent if the process stops between buckets.
            bucket.next = firstValue<QString>(m_connection->query(firstTermFromSQL, {*upperBound}));
            if (bucket.next) {
                setVocabularyCacheMetaValue(bucket.next, nextStartKey);
                return bucket;
            }
        }
        // No term lies beyond this range: the cache is finalized here and bucket.next stays empty
        // to signal the end.
        finalizeVocabularyCacheRebuildInTransaction();
        return bucket;
    });
}

// Looks only in the main schema's sqlite_master; virtual tables are listed there with type 'table'
// as well.
bool SQLiteIndexStore::tableExists(const QString &name) const
{
    return !m_connection
                ->query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? LIMIT 1;"),
                        {name})
                .empty();
}

void SQLiteIndexStore::ensureVocabularyTable() const
{
    // A read-only store never creates the table; later queries then rely on it already existing.
    if (m_readOnly || tableExists(QStringLiteral("document_content_vocab")))
        return;
    if (!m_connection->handle())
        throw SQLiteError::message(QStringLiteral("Database not initialized"));
    // The 'row' form of fts5vocab gives one row per term, with doc counting the documents that
    // contain it.
    SQLiteConnection::execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS document_content_vocab USING "
                                             "fts5vocab('document_content_fts', 'row');"),
                              m_connection->handle());
}

// Inserting the word into a temporary porter FTS5 table and reading that table's vocabulary
// returns the word as the tokenizer stores it: stemmed, lowercased, diacritics removed.
QString SQLiteIndexStore::stemForSpelling(const QString &word) const
{
    m_connection->query(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.spelling_input USING fts5(content, "
                                       "tokenize='porter unicode61 remove_diacritics 2');"));
    m_connection->query(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.spelling_vocab USING fts5vocab(temp, "
                                       "'spelling_input', 'row');"));
    // Clears the previous word so the vocabulary holds only this word's tokens.
    m_connection->query(QStringLiteral("DELETE FROM temp.spelling_input;"));
    m_connection->query(QStringLiteral("INSERT INTO temp.spelling_input(content) VALUES (?);"), {word});
    // A word with several tokens yields one of them; a word with no tokens falls back to the word
    // itself.
    return firstValue<QString>(m_connection->query(QStringLiteral("SELECT term FROM temp.spelling_vocab LIMIT 1;")))
        .value_or(word);
}

qint64 SQLiteIndexStore::occurrencesInVocabulary(const QString &word) const
{
    const QString stem = stemForSpelling(word.toLower());
    ensureVocabularyTable();
    return firstValue<qint64>(
               m_connection->query(QStringLiteral("SELECT doc FROM document_content_vocab WHERE term = ?;"), {stem}))
        .value_or(0);
}

std::vector<SpellingCandidates::Candidate> SQLiteIndexStore::vocabularyCandidates(const QString &lowerCasedWord) const
{
    if (lowerCasedWord.isEmpty())
        return {};
    const QString stem = stemForSpelling(lowerCasedWord);
    // The first scalar and scalar count of the stem narrow which vocabulary rows are considered.
    const std::optional<char32_t> first = VocabularyRange::firstScalar(stem);
    if (!first)
        return {};
    const qsizetype length = VocabularyRange::scalarCount(stem);
    // The cache is used only once a build has completed; during or before a build the live
    // vocabulary is queried.
    const std::vector<PrefilterRow> rows = vocabularyCacheIsComplete() ? cachedVocabularyPrefilter(*first, length)
                                                                       : liveVocabularyPrefilter(*first, length);
    return SpellingCandidates::candidates(lowerCasedWord, stem, rows);
}

qint64 SQLiteIndexStore::documentsMatchingWord(const QString &word) const
{
    // An empty word, or one made only of trailing stars, counts 0 without querying.
    if (SearchQueryCompiler::strippingTrailingStars(word).isEmpty())
        return 0;
    return firstValue<qint64>(
               m_connection->query(
                   QStringLiteral("SELECT COUNT(*) FROM document_content_fts WHERE document_content_fts MATCH ?;"),
                   {SearchQueryCompiler::wordExpression(word)}))
        .value_or(0);
}

std::optional<QString> SQLiteIndexStore::writtenFormOf(const QString &term, const QString &typedWord) const
{
    // The 'instance' form of fts5vocab lists one row per occurrence, with its document, column and
    // token offset.
    m_connection->query(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.spelling_instances USING "
                                       "fts5vocab(main, 'document_content_fts', 'instance');"));
    const std::vector<SQLiteRow> instances = m_connection->query(
        QStringLiteral("SELECT doc, col, offset FROM temp.spelling_instances WHERE term = ? LIMIT ")
            + QString::number(writtenFormInstances) + QStringLiteral(";"),
        {term});
    // The first occurrence in each column of each document.
    std::map<std::pair<qint64, QString>, qint64> firstOffsets;
    for (const SQLiteRow &row : instances) {
        if (row.values.size() < 3)
            continue;
        const qint64 *document = std::get_if<qint64>(&row.values[0]);
        const QString *column = std::get_if<QString>(&row.values[1]);
        const qint64 *offset = std::get_if<qint64>(&row.values[2]);
        if (document && column && offset)
            firstOffsets.try_emplace({*document, *column}, *offset);
    }
    std::vector<std::pair<qint64, std::pair<qint64, QString>>> earliest;
    for (const auto &[place, offset] : firstOffsets)
        earliest.emplace_back(offset, place);
    // Pairs sort by offset first, so the places where the term appears earliest come first.
    std::sort(earliest.begin(), earliest.end());
    if (qsizetype(earliest.size()) > writtenFormDocuments)
        earliest.resize(size_t(writtenFormDocuments));

    const QByteArray termBytes = term.toUtf8();
    for (const auto &[offset, place] : earliest) {
        // The content table keeps the full-text columns in their declared order.
        const std::string column = place.second == u"file_name" ? "c1" : "c0";
        StoredTextReader reader(m_connection->handle(), "document_content_fts_content", column);
        const std::optional<int> size = reader.open(place.first);
        // A missing row or empty text skips that document.
        if (!size || *size <= 0)
            continue;
        QByteArray text(std::min(*size, writtenFormBytes), Qt::Uninitialized);
        if (reader.read(text.data(), int(text.size()), 0) != SQLITE_OK)
            continue;
        // The last argument tells WrittenForms whether the whole text was read or it was cut at
        // the byte limit.
        const QList<WrittenForms::Form> forms = WrittenForms::of(termBytes, text, text.size() == *size);
        // The first document yielding a nearest form wins; later documents are not read.
        if (std::optional<QString> nearest = WrittenForms::nearest(typedWord, forms))
            return nearest;
    }
    return std::nullopt;
}

// Terms starting with the scalar, with length within two of the stem's, the 200 found in most
// documents: a stem of length 4 allows lengths 2 to 6.
std::vector<PrefilterRow> SQLiteIndexStore::liveVocabularyPrefilter(char32_t firstScalar, qsizetype termLength) const
{
    ensureVocabularyTable();
    QStringList conditions{QStringLiteral("term >= ?")};
    std::vector<SQLiteBindable> bindings{VocabularyRange::text(firstScalar)};
    if (const std::optional<QString> upperBound = VocabularyRange::upperBound(firstScalar)) {
        conditions.append(QStringLiteral("term < ?"));
        bindings.emplace_back(*upperBound);
    }
    conditions.append(QStringLiteral("length(term) BETWEEN ? AND ?"));
    bindings.emplace_back(termLength - 2);
    bindings.emplace_back(termLength + 2);
    return prefilterRows(m_connection->query(QStringLiteral("SELECT term, doc\nFROM document_content_vocab\nWHERE ")
                                                 + conditions.join(QStringLiteral(" AND "))
                                                 + QStringLiteral("\nORDER BY doc DESC\nLIMIT 200;"),
                                             bindings));
}

std::vector<PrefilterRow> SQLiteIndexStore::cachedVocabularyPrefilter(char32_t firstScalar, qsizetype termLength) const
{
    const QString firstCharacter = VocabularyRange::text(firstScalar);
    std::vector<PrefilterRow> rows;
    // One query per length, each capped at 200 rows, with lengths kept at 1 or more: a stem of
    // length 2 reads lengths 1 to 4, then mostFrequent merges the rows.
    for (qsizetype length = std::max<qsizetype>(termLength - 2, 1); length <= termLength + 2; ++length) {
        const std::vector<PrefilterRow> read = prefilterRows(
            m_connection->query(QStringLiteral("SELECT term, doc\nFROM vocabulary_cache\nWHERE first_char = ? AND "
                                               "term_length = ?\nORDER BY doc DESC\nLIMIT 200;"),
                                {firstCharacter, length}));
        rows.insert(rows.end(), read.begin(), read.end());
    }
    return SpellingCandidates::mostFrequent(std::move(rows));
}

// nullopt when the key has no row or its value is not text.
std::optional<QString> SQLiteIndexStore::vocabularyCacheMetaValue(const QString &key) const
{
    return firstValue<QString>(
        m_connection->query(QStringLiteral("SELECT value FROM vocabulary_cache_meta WHERE key = ?;"), {key}));
}

// A value is upserted; nullopt deletes the key, so later reads of it give nullopt.
void SQLiteIndexStore::setVocabularyCacheMetaValue(const std::optional<QString> &value, const QString &key) const
{
    if (value) {
        m_connection->query(QStringLiteral("INSERT INTO vocabulary_cache_meta (key, value) VALUES (?, ?) ON "
                                           "CONFLICT(key) DO UPDATE SET value = excluded.value;"),
                            {key, *value});
    } else {
        m_connection->query(QStringLiteral("DELETE FROM vocabulary_cache_meta WHERE key = ?;"), {key});
    }
}

bool SQLiteIndexStore::vocabularyCacheIsComplete() const
{
    // The table check comes first because the meta table is created only when a rebuild begins.
    return tableExists(QStringLiteral("vocabulary_cache_meta")) && vocabularyCacheMetaValue(stateKey) == completeState;
}

// Runs inside the caller's transaction: staging replaces the cache, the state becomes complete and
// the cursor is cleared.
void SQLiteIndexStore::finalizeVocabularyCacheRebuildInTransaction() const
{
    m_connection->query(QStringLiteral("DROP TABLE IF EXISTS vocabulary_cache;"));
    m_connection->query(QStringLiteral("ALTER TABLE vocabulary_cache_staging RENAME TO vocabulary_cache;"));
    setVocabularyCacheMetaValue(completeState, stateKey);
    // The count at finalize time is the baseline for the drift test in
    // vocabularyCacheNeedsRebuild.
    setVocabularyCacheMetaValue(QString::number(m_connection->scalarInt(indexedCountSQL)), builtDocumentCountKey);
    setVocabularyCacheMetaValue(std::nullopt, nextStartKey);
}

// Without the meta table, vocabularyCacheIsComplete is false and vocabularyCacheNeedsRebuild
// returns true.
void SQLiteIndexStore::dropVocabularyCacheTablesInTransaction() const
{
    m_connection->query(QStringLiteral("DROP TABLE IF EXISTS vocabulary_cache;"));
    m_connection->query(QStringLiteral("DROP TABLE IF EXISTS vocabulary_cache_staging;"));
    m_connection->query(QStringLiteral("DROP TABLE IF EXISTS vocabulary_cache_meta;"));
}
