/*
 * Measures how well a rare word finds the file that holds it. Documents are drawn from the index
 * in a seeded shuffle. For each, a word of at least six letters is picked that one to three
 * documents hold, and a search for it alone records where the document ranks in the first page of
 * 200. The misses are printed with the first 20 results, each marked where the word appears as
 * written. Then the hit rate and the number of documents passed over are printed, and, if asked,
 * one tab-separated line per pick is written to a file.
 */
#include "SearchBenchRareWords.h"

#include "Model/MaroviError.h"
#include "Model/SearchResult.h"
#include "SearchBenchIndexWords.h"
#include "SearchBenchQueries.h"
#include "SearchBenchRealQueries.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteIndexStore.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace SearchBenchRareWords {

namespace {

// The search limit for each pick; a file beyond it has no rank.
constexpr qint64 firstPageSize = 200;
// A pick counts as a hit when its file ranks within this many results; this is also how many
// results a miss lists.
constexpr qsizetype wanted = 20;
// Shorter words are never picked.
constexpr int shortestRareWord = 6;
// A word held by more documents than this is not counted as rare.
constexpr int mostFiles = 3;

// A result among the first: what tells it apart from the file picked.
struct Listed {
    QString path;
    std::optional<double> rank;
    // Its text or name holds the picked word as written (case and diacritics folded),
    // not merely another form of its stem.
    bool written = false;
};

struct Pick {
    QString path;
    QString word;
    int files = 0;
    qint64 total = 0;
    // From 1; none when the file is not in the first page.
    std::optional<qsizetype> rank;
    std::vector<Listed> first;
    // The file's own bm25 rank, when it is in the first page and has one.
    std::optional<double> fileRank;
    QString error;

    // A search error comes first, then the rank. Without a rank, a total over the page size means
    // the file is further down: a total of 350 gives "below 200", while a total of 150 means the
    // search never returns the file.
    QString where() const
    {
        if (!error.isEmpty())
            return QStringLiteral("nowhere: the search failed (%1)").arg(error);
        if (rank)
            return QString::number(*rank);
        return total > firstPageSize ? QStringLiteral("below %1").arg(firstPageSize)
                                     : QStringLiteral("nowhere: the search does not find it");
    }
};

// Compares folded tokens for equality, so a word that only shares a stem with the picked word does
// not count.
bool holdsWritten(const QString &text, const QString &folded)
{
    bool held = false;
    SearchBenchIndexWords::forEachToken(text, [&](const SearchBenchIndexWords::Token &token) {
        held = held || token.folded == folded;
    });
    return held;
}

// The document's words of 6 to 20 letters that at most 3 documents hold, each once as it
// is first typed, in the order of the text.
std::vector<SearchBenchIndexWords::Token> rareWordsOf(const SearchBenchIndexWords &words, const QString &text)
{
    std::vector<SearchBenchIndexWords::Token> rare;
    QSet<QString> seen;
    SearchBenchIndexWords::forEachToken(text, [&](const SearchBenchIndexWords::Token &token) {
        // Skips non-words, words under six letters, and folded forms already seen, so each word is
        // tested once and keeps the spelling of its first appearance.
        if (!token.isWord() || token.letters < shortestRareWord || seen.contains(token.folded))
            return;
        seen.insert(token.folded);
        const int files = words.documentCount(token.folded);
        // Requiring at least one document leaves out words the index does not hold.
        if (files >= 1 && files <= mostFiles)
            rare.push_back(token);
    });
    return rare;
}

}

int check(const QString &databasePath, int files, quint64 seed, const QString &picksPath)
{
    try {
        // The word index reads through its own store instance; the searches use a separate one.
        const SQLiteIndexStore reader(databasePath, true);
        const SearchBenchIndexWords words(reader);
        SQLiteIndexStore store(databasePath, true);

        const std::vector<SearchBenchIndexWords::Document> &documents = words.documents();
        std::vector<std::size_t> order(documents.size());
        std::iota(order.begin(), order.end(), 0);
        std::mt19937_64 random(seed);
        // Each slot from the end swaps with one drawn below it, so the same seed gives the same
        // order of documents and the same picks.
        for (std::size_t index = order.size(); index > 1; --index)
            std::swap(order[index - 1], order[SearchBenchRealQueries::below(random, index)]);

        std::vector<Pick> picks;
        int passedOver = 0;
        for (std::size_t drawn : order) {
            // Stops once the requested number of files has been picked; fewer are picked when the
            // documents run out first.
            if (int(picks.size()) == files)
                break;
            const SearchBenchIndexWords::Document &document = documents[drawn];
            std::vector<SearchBenchIndexWords::Token> rare = rareWordsOf(words, words.text(document));
            std::optional<SearchBenchQueries::PreparedSearch> search;
            SearchBenchIndexWords::Token word;
            // Words are drawn at random and removed until one yields a search, so a word that
            // prepares to nothing is never drawn twice.
            while (!rare.empty() && !search) {
                const auto drawn = rare.begin() + std::ptrdiff_t(SearchBenchRealQueries::below(random, rare.size()));
                word = *drawn;
                rare.erase(drawn);
                search = SearchBenchQueries::prepareSearch(word.typed);
            }
            // Documents with no usable rare word are counted, and are not made into picks.
            if (!search) {
                ++passedOver;
                continue;
            }
            Pick pick {document.path, word.typed, words.documentCount(word.folded), 0, std::nullopt, {},
                       std::nullopt, {}};
            try {
                const BooleanSearchBundle bundle = SearchBenchQueries::runSearch(store, *search, firstPageSize);
                pick.total = bundle.total;
                for (qsizetype index = 0; index < bundle.page.size(); ++index) {
                    // Only the first row with the file's id gives the rank, and rank counts from
                    // 1.
                    if (bundle.page[index].id == document.id && !pick.rank) {
                        pick.rank = index + 1;
                        pick.fileRank = bundle.page[index].rank;
                    }
                    if (index < wanted) {
                        const SearchResult &result = bundle.page[index];
                        // Checks the file name first, then the indexed text of the result.
                        const bool written = holdsWritten(result.fileName, word.folded)
                            || holdsWritten(words.text({result.id, result.path}), word.folded);
                        pick.first.push_back({result.path, result.rank, written});
                    }
                }
            } catch (const std::exception &error) {
                // A failed search is still kept as a pick; with no rank it counts as a miss, and
                // where() reports the error.
                pick.error = errorDescription(error);
            }
            picks.push_back(pick);
        }

        int hits = 0;
        for (const Pick &pick : picks)
            hits += pick.rank && *pick.rank <= wanted ? 1 : 0;
        std::printf("Misses (the file not among the first %lld results):\n", qlonglong(wanted));
        for (const Pick &pick : picks) {
            if (pick.rank && *pick.rank <= wanted)
                continue;
            // Up to 2000 matches are ranked whole by bm25 and the qualities; more by probes
            // of the names and the recent listing.
            const QString ranking = pick.total > 2000
                ? QStringLiteral("by probes and recency")
                : QStringLiteral("by bm25, bm25 rank %1")
                      .arg(pick.fileRank ? QString::number(*pick.fileRank, 'f', 2) : QStringLiteral("-"));
            std::printf("  \"%s\" in %s: %d file%s hold%s it, the search finds %lld, the file ranks %s (%s); "
                        "the first %lld (* where the text or name holds the word as written, and the bm25 "
                        "rank):\n",
                        qPrintable(pick.word), qPrintable(pick.path), pick.files, pick.files == 1 ? "" : "s",
                        pick.files == 1 ? "s" : "", qlonglong(pick.total), qPrintable(pick.where()),
                        qPrintable(ranking), qlonglong(pick.first.size()));
            for (const Listed &listed : pick.first)
                std::printf("    %c %8s %s\n", listed.written ? '*' : ' ',
                            listed.rank ? qPrintable(QString::number(*listed.rank, 'f', 2)) : "-",
                            qPrintable(listed.path));
        }
        // With no picks the rate prints as 0 and no division takes place.
        std::printf("Rare words of %zu files (seed %llu): %d among the first %lld results, %.1f%%", picks.size(),
                    static_cast<unsigned long long>(seed), hits, qlonglong(wanted),
                    picks.empty() ? 0.0 : 100.0 * hits / double(picks.size()));
        std::printf("; %d files drawn before them held no such word.\n", passedOver);

        if (!picksPath.isEmpty()) {
            QFile file(picksPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
                std::fprintf(stderr, "Cannot write %s.\n", qPrintable(picksPath));
                return 1;
            }
            QTextStream out(&file);
            // Rank 0 stands for a file outside the first page; the columns are rank, word, files
            // holding it, total found and path.
            for (const Pick &pick : picks)
                out << (pick.rank ? *pick.rank : 0) << '\t' << pick.word << '\t' << pick.files << '\t' << pick.total
                    << '\t' << pick.path << '\n';
        }
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

}
