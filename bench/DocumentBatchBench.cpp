/*
 * Measures how fast the index store takes 10,000 new documents through apply(), in batches of 20,
 * against a bare FTS5 table given the same texts in the same batches. sampleTexts builds the
 * shared texts once. documentText and upsertOperation turn a document number into its text and
 * record, so both paths index the same content. Each iteration makes a fresh temporary folder and
 * runs bareSeconds, then storeSeconds, on separate files in it. Only the store's time is reported;
 * both rates and their ratio are counters.
 */
#include "Model/IndexPersistenceOperation.h"
#include "Store/SQLiteIndexStore.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// documentCount is a multiple of batchSize, so both loops make exactly 500 batches; otherwise the
// last batch would run past documentCount.
constexpr int documentCount = 10'000;
constexpr int batchSize = 20;
constexpr int distinctTexts = 500;
constexpr qsizetype textCharacters = 20'000;

// Prose-like texts of about 20 KB over a 30,000-word vocabulary with a Zipf-like spread,
// so that the full-text index grows the way it does over real documents. Each document
// takes one of them plus a word of its own.
const std::vector<QString> &sampleTexts()
{
    // Built once, on the first call, and kept for the process; the fixed seed gives every run the
    // same texts.
    static const std::vector<QString> texts = [] {
        std::mt19937 random(20261212);
        std::vector<QString> vocabulary;
        for (int word = 0; word < 30'000; ++word) {
            QString spelling;
            // Words of 3 to 10 letters: 3 plus random() % 8.
            const int length = 3 + int(random() % 8);
            for (int letter = 0; letter < length; ++letter)
                spelling.append(QChar(u'a' + char16_t(random() % 26)));
            vocabulary.push_back(spelling);
        }
        std::vector<double> weights;
        // A weight of 1/rank makes word 1 twice as likely as word 2, and 10,000 times as likely as
        // word 10,000.
        for (int rank = 1; rank <= 30'000; ++rank)
            weights.push_back(1.0 / rank);
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        std::vector<QString> result;
        for (int index = 0; index < distinctTexts; ++index) {
            QString text;
            text.reserve(textCharacters + 16);
            // Words are added until the text reaches 20,000 characters, so each text ends a little
            // past that, with a trailing space.
            while (text.size() < textCharacters)
                text += vocabulary[pick(random)] + u' ';
            result.push_back(text);
        }
        return result;
    }();
    return texts;
}

QString documentText(int index)
{
    // Document 1234 gets text 234 followed by unique1234. The text's trailing space separates the
    // two, and the added word gives each document one term that no other document has.
    return sampleTexts()[size_t(index % distinctTexts)] + QStringLiteral("unique%1").arg(index);
}

IndexPersistenceOperation upsertOperation(int index)
{
    DocumentRecord document;
    document.rootPath = QStringLiteral("/bench");
    document.path = QStringLiteral("/bench/folder%1/document%2.txt").arg(index % 100).arg(index);
    document.fileName = QStringLiteral("document%1.txt").arg(index);
    document.fileType = QStringLiteral("TXT");
    document.volumeIdentifier = QStringLiteral("volume");
    document.fileIdentifier = QString::number(index);
    // A nominal size; the actual text runs slightly longer.
    document.size = textCharacters;
    document.modifiedAt = 1'700'000'000.0 + index;
    document.fingerprint = QStringLiteral("fingerprint%1").arg(index);
    document.parserVersion = QStringLiteral("plain-v1");
    document.lastIndexedAt = 1'700'000'500.0;
    document.lastSeenAt = 1'700'000'500.0;
    IndexedDocumentMutation mutation;
    mutation.document = document;
    mutation.text = documentText(index);
    mutation.pendingDeepOCR = false;
    return IndexPersistenceOperation::upsert(std::move(mutation));
}

void check(int result, sqlite3 *db)
{
    // sqlite3_exec returns SQLITE_OK, while sqlite3_step on an insert returns SQLITE_DONE; both
    // count as success.
    if (result != SQLITE_OK && result != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The floor: the same texts into a bare FTS5 table of the store's definition (tokenizer
// and prefix indexes) on a connection with the store's journal settings, one prepared
// statement, one transaction per batch.
double bareSeconds(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                       "CREATE VIRTUAL TABLE bare USING fts5(content, file_name, "
                       "tokenize='porter unicode61 remove_diacritics 2', prefix='2 3 4');",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO bare(rowid, content, file_name) VALUES (?, ?, ?);", -1, &insert,
                             nullptr),
          db);
    // The clock starts after the table and statement exist, so only inserts and commits are timed.
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < documentCount; first += batchSize) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), db);
        for (int index = first; index < first + batchSize; ++index) {
            const QByteArray text = documentText(index).toUtf8();
            const QByteArray name = QStringLiteral("document%1.txt").arg(index).toUtf8();
            // Row ids run from 1 to 10,000.
            sqlite3_bind_int64(insert, 1, index + 1);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since text and name are destroyed at
            // the end of each pass.
            sqlite3_bind_text64(insert, 2, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
            sqlite3_bind_text64(insert, 3, name.constData(), sqlite3_uint64(name.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
            check(sqlite3_step(insert), db);
            // Resetting lets the one prepared statement run again; the next pass binds over all
            // three values.
            sqlite3_reset(insert);
        }
        check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    return elapsed.count();
}

double storeSeconds(const QString &path)
{
    // Constructed before the clock starts, so opening the store is not timed.
    SQLiteIndexStore store(path, false);
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < documentCount; first += batchSize) {
        QList<IndexPersistenceOperation> batch;
        for (int index = first; index < first + batchSize; ++index)
            batch.append(upsertOperation(index));
        store.apply(batch);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// New documents written through apply() in batches of 20, against the bare FTS5 floor
// measured in the same run on fresh files in the same folder. The time reported is the
// store's; the counters give both rates and their ratio.
void upsertBatchesAgainstBareFullText(benchmark::State &state)
{
    // Builds the shared texts before the first timing, so their generation falls into neither
    // measurement.
    sampleTexts();
    double store = 0;
    double bare = 0;
    for (auto _ : state) {
        const QTemporaryDir folder;
        bare += bareSeconds(folder.filePath(QStringLiteral("bare.sqlite3")));
        const double seconds = storeSeconds(folder.filePath(QStringLiteral("veltora.sqlite3")));
        store += seconds;
        // Under UseManualTime this becomes the reported iteration time; the bare time shows only
        // in the counters.
        state.SetIterationTime(seconds);
    }
    const double documents = double(documentCount) * double(state.iterations());
    state.counters["store_docs_per_s"] = documents / store;
    state.counters["bare_docs_per_s"] = documents / bare;
    // The share of the bare rate that the store reaches: bare 10 s against store 20 s gives 0.5.
    state.counters["store_to_bare"] = bare / store;
}
BENCHMARK(upsertBatchesAgainstBareFullText)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
