/*
 * Implements the search benchmark tool's subcommands. Each command first runs parseOptions, which
 * takes out --docs and --data and leaves the rest for the command's own flags or query texts. A
 * bad combination prints usage and returns 2. A missing store or a failure at run time prints a
 * message and returns 1, except in open, which returns 2 for a missing index. The commands then
 * open the SQLite store at the folder's database path. They either time searches and writes
 * directly or hand the path to the corpus, model-query, message or rare-word helpers.
 */
#include "SearchBenchCommands.h"

#include "Model/MaroviError.h"
#include "SearchBenchCorpus.h"
#include "SearchBenchMessages.h"
#include "SearchBenchModelQuery.h"
#include "SearchBenchQueries.h"
#include "SearchBenchRareWords.h"
#include "Store/SQLiteIndexStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace SearchBenchCommands {

namespace {

// Page size requested of every timed search, in query and in write-figures alike.
constexpr qint64 firstPageSize = 200;
// At most this many results from a page are printed per query line.
constexpr qsizetype printedResults = 20;

// documents stays empty when --docs is absent, so a command can either demand it or forbid it.
// parseOptions itself requires dataFolder.
struct Options {
    std::optional<int> documents;
    QString dataFolder;
    QStringList rest;
};

// Reads --docs N and --data DIR (also written --docs=N, --data=DIR); everything else is
// kept in order.
std::optional<Options> parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        QString value;
        QString name = argument;
        // Any --name=value is split at the first '=', so --data=a=b gives the folder a=b.
        if (argument.startsWith(QStringLiteral("--")) && argument.contains(u'=')) {
            name = argument.section(u'=', 0, 0);
            value = argument.section(u'=', 1);
        } else if ((argument == QStringLiteral("--docs") || argument == QStringLiteral("--data"))
                   && i + 1 < arguments.size()) {
            // The spaced form takes the next argument as the value even if it starts with --. A
            // trailing --docs or --data gets an empty value and fails below.
            value = arguments[++i];
        }
        // A repeated option overwrites the earlier one. A count that is not a positive integer
        // rejects the whole argument list.
        if (name == QStringLiteral("--docs")) {
            bool number = false;
            const int documents = value.toInt(&number);
            if (!number || documents < 1)
                return std::nullopt;
            options.documents = documents;
        } else if (name == QStringLiteral("--data")) {
            if (value.isEmpty())
                return std::nullopt;
            options.dataFolder = value;
        } else {
            // Kept whole, so --rounds=3 stays one entry rather than a name and a value.
            options.rest.append(argument);
        }
    }
    if (options.dataFolder.isEmpty())
        return std::nullopt;
    return options;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Builds one JSON line per query. The timing covers preparing and running the search but not
// building the JSON. A query that prepares to nothing gets an error entry with no total or timing.
nlohmann::json searchLine(SQLiteIndexStore &store, const QString &text)
{
    nlohmann::json line;
    line["query"] = utf8(text);
    const auto start = std::chrono::steady_clock::now();
    const std::optional<SearchBenchQueries::PreparedSearch> search = SearchBenchQueries::prepareSearch(text);
    if (!search) {
        line["error"] = "The query searches no files: it is empty, only very common words, or mail only.";
        return line;
    }
    const BooleanSearchBundle bundle = SearchBenchQueries::runSearch(store, *search, firstPageSize);
    const double milliseconds
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    line["total"] = bundle.total;
    nlohmann::json counts = nlohmann::json::object();
    for (auto it = bundle.fileTypeCounts.cbegin(); it != bundle.fileTypeCounts.cend(); ++it)
        counts[utf8(it.key())] = it.value();
    line["fileTypeCounts"] = counts;
    nlohmann::json results = nlohmann::json::array();
    // Only the first 20 results of the page are listed; total comes from the search and is not
    // affected by this cut.
    for (const SearchResult &result : bundle.page.first(std::min(bundle.page.size(), printedResults))) {
        nlohmann::json entry;
        entry["path"] = utf8(result.path);
        // rank is written only when the result has one.
        if (result.rank)
            entry["rank"] = *result.rank;
        entry["snippet"] = utf8(result.snippet);
        results.push_back(entry);
    }
    line["results"] = results;
    line["milliseconds"] = milliseconds;
    return line;
}

double millisecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its vector by value, so sorting leaves the caller's samples untouched. For an even count
// it picks the upper middle (1, 2, 3, 4 gives 3), and an empty vector gives 0.
double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

} // namespace

int generate(const QStringList &arguments)
{
    const std::optional<Options> options = parseOptions(arguments);
    // generate needs --docs and accepts no other argument.
    if (!options || !options->documents || !options->rest.isEmpty()) {
        std::fprintf(stderr, "usage: marovi-search-bench generate --docs N --data DIR\n");
        return 2;
    }
    try {
        const int documents = *options->documents;
        const SearchBenchCorpus::GenerationReport report
            = SearchBenchCorpus::generate(options->dataFolder, documents, [documents](int written) {
                  // Progress overwrites one stderr line through a carriage return and ends that
                  // line once the last document is written.
                  std::fprintf(stderr, "\r%d of %d documents", written, documents);
                  if (written == documents)
                      std::fprintf(stderr, "\n");
              });
        const double megabytes = double(report.textBytes) / 1e6;
        const double databaseMegabytes
            = double(SQLiteIndexStore::databaseFootprintBytes(SearchBenchCorpus::databasePath(options->dataFolder)))
            / 1e6;
        // Rates are per second of generation. The database size is read after writing, from the
        // store's footprint.
        std::printf("Wrote %d documents (%.0f MB of text) in %.1f s: %.0f documents/s, %.1f MB/s of text; "
                    "the database takes %.0f MB.\n",
                    report.documents, megabytes, report.seconds, report.documents / report.seconds,
                    megabytes / report.seconds, databaseMegabytes);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

int query(const QStringList &arguments)
{
    std::optional<Options> options = parseOptions(arguments);
    // removeAll drops every copy of the flag, so repeats are accepted. What remains in rest is the
    // query texts, in order.
    const bool throughModel = options && options->rest.removeAll(QStringLiteral("--model")) > 0;
    const bool aiMode = options && options->rest.removeAll(QStringLiteral("--ai")) > 0;
    // --docs is refused here, at least one query is needed, and --ai works only together with
    // --model.
    if (!options || options->documents || options->rest.isEmpty() || (aiMode && !throughModel)) {
        std::fprintf(stderr, "usage: marovi-search-bench query [--model [--ai]] --data DIR QUERY...\n");
        return 2;
    }
    const QString path = SearchBenchCorpus::databasePath(options->dataFolder);
    if (!QFileInfo::exists(path)) {
        // A read-only open would fail too, but with SQLite's terser words.
        std::fprintf(stderr, "No store at %s.\n", qPrintable(path));
        return 1;
    }
    // The model path hands the queries to SearchBenchModelQuery instead of the store opened below.
    if (throughModel)
        return SearchBenchModelQuery::run(path, options->rest, aiMode ? SearchMode::ai : SearchMode::boolean);
    try {
        // Opened with true, the form write-figures also uses for its searching store; its writer
        // passes false.
        SQLiteIndexStore store(path, true);
        int status = 0;
        for (const QString &text : options->rest) {
            nlohmann::json line;
            // A MaroviError fails only its own query: it is printed as an error line, the exit
            // status becomes 1, and the remaining queries still run.
            try {
                line = searchLine(store, text);
            } catch (const MaroviError &error) {
                line = {{"query", utf8(text)}, {"error", utf8(error.message())}};
                status = 1;
            }
            std::printf("%s\n", line.dump().c_str());
            // Flushing after each line lets a reader of stdout see each result as soon as its
            // query finishes.
            std::fflush(stdout);
        }
        return status;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

int writeFigures(const QStringList &arguments)
{
    std::optional<Options> options = parseOptions(arguments);
    // --designed switches the searching store to its designed statements; without it, the report
    // labels the run held.
    const bool designed = options && options->rest.removeAll(QStringLiteral("--designed")) > 0;
    if (!options || options->documents || !options->rest.isEmpty()) {
        std::fprintf(stderr, "usage: marovi-search-bench write-figures --data DIR [--designed]\n");
        return 2;
    }
    const QString path = SearchBenchCorpus::databasePath(options->dataFolder);
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "No store at %s.\n", qPrintable(path));
        return 1;
    }
    try {
        SQLiteIndexStore writer(path, false);
        SQLiteIndexStore searcher(path, true);
        searcher.setSearchesAsDesigned(designed);
        std::vector<SearchBenchQueries::PreparedSearch> searches;
        // Every bench query is prepared once up front, so the timed visits run only runSearch.
        for (const SearchBenchQueries::BenchQuery &query : SearchBenchQueries::benchQueries())
            searches.push_back(*SearchBenchQueries::prepareSearch(query.text));
        // New documents are numbered after all those the store already counts, indexed or failed,
        // and each batch continues that count.
        int next = int(writer.indexedDocumentCount() + writer.failedDocumentCount());
        // Every batch's documents are stamped with the current time, which makes them the newest
        // in the store.
        const double newest = double(QDateTime::currentSecsSinceEpoch());
        const auto batch = [&] {
            QList<IndexPersistenceOperation> operations;
            for (int i = 0; i < 20; ++i)
                operations.append(SearchBenchCorpus::document(next++, newest));
            return operations;
        };
        // One timed search of the first page, the unit of every measurement below.
        const auto visit = [&](const SearchBenchQueries::PreparedSearch &search) {
            return millisecondsOf([&] { SearchBenchQueries::runSearch(searcher, search, firstPageSize); });
        };

        // The first visit reads every document's facts; what follows is what searching costs
        // once the search connection is running.
        visit(searches.back());
        std::vector<double> writes;
        std::vector<double> afterWrites;
        std::vector<double> withoutWrites;
        std::vector<double> differences;
        // Each round times a batch of 20, then the query right after it, then the same query again
        // without a write, and records the difference. (&search - searches.data() + 1) wraps
        // around, so the last query is paired with the first.
        for (const SearchBenchQueries::PreparedSearch &search : searches) {
            const QList<IndexPersistenceOperation> operations = batch();
            writes.push_back(millisecondsOf([&] { writer.apply(operations); }));
            afterWrites.push_back(visit(search));
            // Another query in between, so the next visit is a first visit again.
            visit(searches[(&search - searches.data() + 1) % searches.size()]);
            withoutWrites.push_back(visit(search));
            differences.push_back(afterWrites.back() - withoutWrites.back());
            visit(searches[(&search - searches.data() + 1) % searches.size()]);
        }

        // The log's cost to a batch, measured on a twin of the database without its
        // triggers: both take the same batches in turn, so the full-text index's merges,
        // which make one batch cost several times another, fall on the same batches of both.
        const QString twinPath = QFileInfo(path).absoluteDir().filePath(QStringLiteral("unlogged-twin.sqlite3"));
        // Removes the twin along with its WAL and shared-memory files: before the copy, so nothing
        // left from an earlier run is reused, and again at the end.
        const auto removeTwin = [&] {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(twinPath + QLatin1String(suffix));
        };
        removeTwin();
        // sqlite3_open_v2 can return a handle even when it fails, so that handle is closed before
        // throwing. A successful handle is owned by a unique_ptr that calls sqlite3_close.
        const auto openRaw = [](const QString &file) {
            sqlite3 *raw = nullptr;
            if (sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                != SQLITE_OK) {
                sqlite3_close(raw);
                throw std::runtime_error("Unable to open " + file.toStdString());
            }
            return std::unique_ptr<sqlite3, int (*)(sqlite3 *)>(raw, &sqlite3_close);
        };
        {
            // Both raw handles close when this block ends, before the twin is opened as a store.
            const auto source = openRaw(path);
            const auto twin = openRaw(twinPath);
            // Passing -1 makes the online backup copy every page in one step; only SQLITE_DONE
            // counts as a complete copy.
            sqlite3_backup *copy = sqlite3_backup_init(twin.get(), "main", source.get(), "main");
            const int copied = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
            sqlite3_backup_finish(copy);
            if (copied != SQLITE_DONE)
                throw std::runtime_error("Unable to copy the database");
        }
        std::vector<double> loggedWrites;
        std::vector<double> unloggedWrites;
        std::vector<double> logCosts;
        {
            // The store opens the twin before its triggers are dropped through a second, raw
            // connection. If any of the three named triggers is missing, the exec fails and the
            // command reports an error.
            SQLiteIndexStore unlogged(twinPath, false);
            const auto twin = openRaw(twinPath);
            if (sqlite3_exec(twin.get(),
                             "DROP TRIGGER search_changes_documents_INSERT; DROP TRIGGER "
                             "search_changes_documents_DELETE; DROP TRIGGER search_changes_documents_update;",
                             nullptr, nullptr, nullptr)
                != SQLITE_OK)
                throw std::runtime_error("Unable to drop the log's triggers");
            // A first batch prepares each store's statements.
            const QList<IndexPersistenceOperation> first = batch();
            writer.apply(first);
            unlogged.apply(first);
            // One round per bench query, so the write measurements get as many samples as the
            // search figures.
            for (size_t round = 0; round < searches.size(); ++round) {
                const QList<IndexPersistenceOperation> operations = batch();
                // Each goes first in every other round.
                const bool loggedFirst = round % 2 == 0;
                double logged = 0;
                double without = 0;
                // Alternating the order keeps any advantage of running second from always falling
                // on the same store.
                if (loggedFirst)
                    logged = millisecondsOf([&] { writer.apply(operations); });
                without = millisecondsOf([&] { unlogged.apply(operations); });
                if (!loggedFirst)
                    logged = millisecondsOf([&] { writer.apply(operations); });
                loggedWrites.push_back(logged);
                unloggedWrites.push_back(without);
                // logCosts keeps the difference for each batch; its median is reported separately
                // from the difference between the two medians.
                logCosts.push_back(logged - without);
            }
        }
        removeTwin();

        // Every figure printed is a median over the rounds.
        std::printf("%s statements, %zu rounds: first visit after a batch of 20 p50 %.2f ms, without one p50 %.2f "
                    "ms, difference p50 %.2f ms; batch of 20 upserts between visits p50 %.2f ms; the same batches "
                    "one after another p50 %.2f ms with the change log, %.2f ms on a twin without it, difference "
                    "p50 %.2f ms\n",
                    designed ? "designed" : "held", searches.size(), median(afterWrites), median(withoutWrites),
                    median(differences), median(writes), median(loggedWrites), median(unloggedWrites),
                    median(logCosts));
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

int messages(const QStringList &arguments)
{
    std::optional<Options> options = parseOptions(arguments);
    // --rounds N is accepted only as the whole of what remains after --docs and --data, and only
    // with a positive N. Otherwise rest stays non-empty and usage is printed.
    int rounds = 5;
    if (options && options->rest.size() == 2 && options->rest[0] == QStringLiteral("--rounds")) {
        bool number = false;
        rounds = options->rest[1].toInt(&number);
        if (number && rounds > 0)
            options->rest.clear();
    }
    if (!options || !options->documents || !options->rest.isEmpty()) {
        std::fprintf(stderr, "usage: marovi-search-bench messages --docs N --data DIR [--rounds N]\n");
        return 2;
    }
    const QString path = SearchBenchCorpus::databasePath(options->dataFolder);
    try {
        // A missing database is generated as message files through SearchBenchMessages::message.
        // An existing one is reused only if it holds exactly --docs indexed documents.
        if (!QFileInfo::exists(path)) {
            const int documents = *options->documents;
            const SearchBenchCorpus::GenerationReport report = SearchBenchCorpus::generate(
                options->dataFolder, documents,
                [documents](int written) {
                    std::fprintf(stderr, "\r%d of %d message files", written, documents);
                    if (written == documents)
                        std::fprintf(stderr, "\n");
                },
                &SearchBenchMessages::message);
            std::fprintf(stderr, "Wrote %d message files (%.0f MB of text) in %.1f s.\n", report.documents,
                         double(report.textBytes) / 1e6, report.seconds);
        } else {
            // Opened with true just to count. It closes at the end of this branch, before the
            // measurement opens the path again.
            const SQLiteIndexStore store(path, true);
            const qint64 indexed = store.indexedDocumentCount();
            if (indexed != *options->documents) {
                std::fprintf(stderr, "%s holds %lld documents, not %d: choose another folder.\n", qPrintable(path),
                             indexed, *options->documents);
                return 1;
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // rounds defaults to 5 here and to 3 in model-figures.
    return SearchBenchModelQuery::measureTyped(path, SearchBenchMessages::queries(), rounds);
}

int modelFigures(const QStringList &arguments)
{
    std::optional<Options> options = parseOptions(arguments);
    // Same --rounds handling as messages, but --docs is refused because the store must already
    // exist.
    int rounds = 3;
    if (options && options->rest.size() == 2 && options->rest[0] == QStringLiteral("--rounds")) {
        bool number = false;
        rounds = options->rest[1].toInt(&number);
        if (number && rounds > 0)
            options->rest.clear();
    }
    if (!options || options->documents || !options->rest.isEmpty()) {
        std::fprintf(stderr, "usage: marovi-search-bench model-figures --data DIR [--rounds N]\n");
        return 2;
    }
    const QString path = SearchBenchCorpus::databasePath(options->dataFolder);
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "No store at %s.\n", qPrintable(path));
        return 1;
    }
    return SearchBenchModelQuery::measure(path, rounds);
}

int open(const QStringList &arguments)
{
    const std::optional<Options> options = parseOptions(arguments);
    if (!options || options->documents || !options->rest.isEmpty()) {
        std::fprintf(stderr, "usage: marovi-search-bench open --data DIR\n");
        return 2;
    }
    const QString path = SearchBenchCorpus::databasePath(options->dataFolder);
    // A missing index returns 2 here, where the other commands return 1.
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "No index at %s\n", qPrintable(path));
        return 2;
    }
    try {
        // The timer covers both opening the store with false and closing it at the inner braces.
        const auto start = std::chrono::steady_clock::now();
        { const SQLiteIndexStore store(path, false); }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Prints one JSON line with the seconds taken and the database's footprint in bytes.
        std::printf("%s\n", nlohmann::json {{"openSeconds", seconds},
                                            {"databaseBytes", SQLiteIndexStore::databaseFootprintBytes(path)}}
                                 .dump()
                                 .c_str());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

int rareWords(const QStringList &arguments)
{
    std::optional<Options> options = parseOptions(arguments);
    // Defaults are 300 files, seed 1 and no picks file.
    int files = 300;
    quint64 seed = 1;
    QString picks;
    // --docs is refused. rest is read as name-value pairs, and the loop stops at the first pair it
    // does not understand.
    bool understood = options && !options->documents;
    for (qsizetype i = 0; understood && i < options->rest.size(); i += 2) {
        const QString &name = options->rest[i];
        // A trailing name gets an empty value, which fails as a number for --files and --seed and
        // is refused for --picks.
        const QString value = i + 1 < options->rest.size() ? options->rest[i + 1] : QString();
        bool number = true;
        if (name == QStringLiteral("--files"))
            files = value.toInt(&number);
        else if (name == QStringLiteral("--seed"))
            seed = value.toULongLong(&number);
        else if (name == QStringLiteral("--picks") && !value.isEmpty())
            picks = value;
        else
            number = false;
        // A count of 0 or less is refused even when it parses, as with --files 0.
        understood = number && files > 0;
    }
    if (!understood) {
        std::fprintf(stderr, "usage: marovi-search-bench rare-words --data DIR [--files N] [--seed N] [--picks FILE]\n");
        return 2;
    }
    const QString path = SearchBenchCorpus::databasePath(options->dataFolder);
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "No store at %s.\n", qPrintable(path));
        return 1;
    }
    return SearchBenchRareWords::check(path, files, seed, picks);
}

}
