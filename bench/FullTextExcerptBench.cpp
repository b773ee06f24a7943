/*
 * Builds a throwaway SQLite database with one FTS5 table of six documents, then times two queries
 * on the same rows: one selecting the registered excerpt function and one selecting SQLite's
 * snippet(). The database is built once, on the first call to corpus(), before any timing loop
 * starts. Each benchmark case gets a size index and a placement from documentShapes, which
 * runExcerpt turns into one row id. runExcerpt prepares a statement for that row, steps and resets
 * it once per iteration, and reports throughput from the document's nominal size.
 */
#include "Query/SearchExcerpt.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// The excerpt of a result costs no more than 1.5 times SQLite's own snippet() of the
// same row. Both run side by side here, over documents of 1 KB, 50 KB and 2 MB whose
// best passage lies at the start or at the end.
constexpr std::array<int, 3> documentBytes{1024, 50 * 1024, 2 * 1024 * 1024};
// The values double as the row-id offset and as the second benchmark argument.
enum Placement { atStart = 0, atEnd = 1 };

void check(int code, sqlite3 *connection)
{
    // Step results pass through here too, so SQLITE_DONE from an insert and SQLITE_ROW are not
    // errors.
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(connection));
}

// Repeats the word list, each word followed by a space, until at least the asked length, then
// truncates to exactly that length, so the last word may be cut short; zero or less gives an empty
// array.
QByteArray fillerText(int bytes)
{
    static const char *const words[] = {
        "agreement", "party",    "shall",     "notice",   "termination", "clause",   "pursuant",
        "section",   "court",    "filing",    "motion",   "counsel",     "plaintiff", "defendant",
        "exhibit",   "deposition", "witness", "evidence", "hearing",     "order",    "r\xc3\xa9sum\xc3\xa9",
    };
    QByteArray text;
    // One appended word and space can pass the target by at most 11 bytes, so 16 spare bytes avoid
    // a regrowth.
    text.reserve(bytes + 16);
    for (std::size_t index = 0; text.size() < bytes; ++index) {
        text += words[index % std::size(words)];
        text += ' ';
    }
    text.truncate(bytes);
    return text;
}

// One database file with six documents: row id = 1 + size index * 2 + placement.
class Corpus {
public:
    Corpus()
    {
        const QString path = m_folder.filePath(QStringLiteral("bench.sqlite3"));
        if (sqlite3_open(path.toUtf8().constData(), &m_connection) != SQLITE_OK)
            throw std::runtime_error("cannot open the benchmark database");
        // The excerpt function must be registered on this connection, the same one runExcerpt
        // queries.
        SearchExcerpt::registerOn(m_connection);
        check(sqlite3_exec(m_connection,
                           "CREATE VIRTUAL TABLE document_content_fts USING fts5(content, file_name,"
                           " tokenize='porter unicode61 remove_diacritics 2', prefix='2 3 4');",
                           nullptr, nullptr, nullptr),
              m_connection);
        sqlite3_stmt *insert = nullptr;
        check(sqlite3_prepare_v2(m_connection,
                                 "INSERT INTO document_content_fts (rowid, content, file_name) VALUES (?, ?, 'a.txt')",
                                 -1, &insert, nullptr),
              m_connection);
        for (std::size_t size = 0; size < documentBytes.size(); ++size) {
            // The phrase with its space adds 22 bytes, so a 1024-byte slot stores 1000 filler
            // bytes plus the phrase, 1022 bytes in all.
            const QByteArray filler = fillerText(documentBytes[size] - 24);
            for (int placement : {atStart, atEnd}) {
                const QByteArray text = placement == atStart ? "settlement conference " + filler
                                                             : filler + " settlement conference";
                // Size index 1 with atEnd gives 1 + 1 * 2 + 1 = 4; the six documents take ids 1 to
                // 6.
                sqlite3_bind_int64(insert, 1, rowId(size, placement));
                // SQLITE_TRANSIENT makes SQLite copy the text, because text is destroyed at the
                // end of each pass.
                sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                check(sqlite3_step(insert), m_connection);
                // Reset lets the statement be stepped again with the next bindings.
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
    }
    // The folder member is destroyed after this body runs, so the database is closed before its
    // directory is removed.
    ~Corpus() { sqlite3_close_v2(m_connection); }

    static sqlite3_int64 rowId(std::size_t size, int placement) { return 1 + sqlite3_int64(size) * 2 + placement; }
    sqlite3 *connection() const { return m_connection; }

private:
    // Declared before the connection so it is built first and the path exists in the constructor
    // body.
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/marovi-bench-XXXXXX")};
    sqlite3 *m_connection = nullptr;
};

const Corpus &corpus()
{
    // Built on the first call and kept until exit, so every benchmark shares one database.
    static const Corpus instance;
    return instance;
}

void runExcerpt(benchmark::State &state, const char *selection)
{
    const Corpus &documents = corpus();
    // Both benchmarks use the same WHERE clause and differ only in the selected expression; the
    // MATCH supplies the phrase hits both functions work from.
    const std::string sql = std::string("SELECT ") + selection
        + " FROM document_content_fts WHERE document_content_fts MATCH 'settlement conference' AND rowid = ?";
    sqlite3_stmt *statement = nullptr;
    check(sqlite3_prepare_v2(documents.connection(), sql.c_str(), -1, &statement, nullptr), documents.connection());
    // range(0) is the size index and range(1) the placement, as registered by documentShapes.
    sqlite3_bind_int64(statement, 1, Corpus::rowId(std::size_t(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        // A step that yields no row marks the case as failed instead of timing an empty query.
        if (sqlite3_step(statement) != SQLITE_ROW) {
            state.SkipWithError(sqlite3_errmsg(documents.connection()));
            break;
        }
        benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
        // Reset keeps the bound row id, so the next iteration runs the same query again.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    // Uses the nominal size, 1024 rather than the 1022 bytes stored, for every row.
    state.SetBytesProcessed(state.iterations() * documentBytes[std::size_t(state.range(0))]);
}

void excerptOfBestPassage(benchmark::State &state)
{
    runExcerpt(state, "veltora_excerpt(document_content_fts)");
}

// SQLite's snippet() of column 0 with a window of 16 tokens, about what an excerpt shows.
void sqliteSnippetOfSameRow(benchmark::State &state)
{
    // The fifth argument is the text snippet() puts where it cuts, and 16 is its token limit.
    runExcerpt(state, "snippet(document_content_fts, 0, '', '', '\xe2\x80\xa6', 16)");
}

void documentShapes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"size", "atEnd"});
    for (int size = 0; size < int(documentBytes.size()); ++size) {
        // Three sizes with two placements give six cases per benchmark.
        benchmark->Args({size, atStart});
        benchmark->Args({size, atEnd});
    }
}

BENCHMARK(excerptOfBestPassage)->Apply(documentShapes);
BENCHMARK(sqliteSnippetOfSameRow)->Apply(documentShapes);

}
