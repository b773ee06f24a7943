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

constexpr qint64 firstPageSize = 200;
constexpr qsizetype wanted = 20;
constexpr int shortestRareWord = 6;
constexpr int mostFiles = 3;

struct Pick {
    QString path;
    QString word;
    int files = 0;
    qint64 total = 0;
    // From 1; none when the file is not in the first page.
    std::optional<qsizetype> rank;
    QStringList first;
    QString error;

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

// The document's words of 6 to 20 letters that at most 3 documents hold, each once as it
// is first typed, in the order of the text.
std::vector<SearchBenchIndexWords::Token> rareWordsOf(const SearchBenchIndexWords &words, const QString &text)
{
    std::vector<SearchBenchIndexWords::Token> rare;
    QSet<QString> seen;
    SearchBenchIndexWords::forEachToken(text, [&](const SearchBenchIndexWords::Token &token) {
        if (!token.isWord() || token.letters < shortestRareWord || seen.contains(token.folded))
            return;
        seen.insert(token.folded);
        const int files = words.documentCount(token.folded);
        if (files >= 1 && files <= mostFiles)
            rare.push_back(token);
    });
    return rare;
}

}

int check(const QString &databasePath, int files, quint64 seed, const QString &picksPath)
{
    try {
        const SQLiteIndexStore reader(databasePath, true);
        const SearchBenchIndexWords words(reader);
        SQLiteIndexStore store(databasePath, true);

        const std::vector<SearchBenchIndexWords::Document> &documents = words.documents();
        std::vector<std::size_t> order(documents.size());
        std::iota(order.begin(), order.end(), 0);
        std::mt19937_64 random(seed);
        for (std::size_t index = order.size(); index > 1; --index)
            std::swap(order[index - 1], order[SearchBenchRealQueries::below(random, index)]);

        std::vector<Pick> picks;
        int passedOver = 0;
        for (std::size_t drawn : order) {
            if (int(picks.size()) == files)
                break;
            const SearchBenchIndexWords::Document &document = documents[drawn];
            std::vector<SearchBenchIndexWords::Token> rare = rareWordsOf(words, words.text(document));
            std::optional<SearchBenchQueries::PreparedSearch> search;
            SearchBenchIndexWords::Token word;
            while (!rare.empty() && !search) {
                const auto drawn = rare.begin() + std::ptrdiff_t(SearchBenchRealQueries::below(random, rare.size()));
                word = *drawn;
                rare.erase(drawn);
                search = SearchBenchQueries::prepareSearch(word.typed);
            }
            if (!search) {
                ++passedOver;
                continue;
            }
            Pick pick {document.path, word.typed, words.documentCount(word.folded), 0, std::nullopt, {}, {}};
            try {
                const BooleanSearchBundle bundle = SearchBenchQueries::runSearch(store, *search, firstPageSize);
                pick.total = bundle.total;
                for (qsizetype index = 0; index < bundle.page.size(); ++index) {
                    if (bundle.page[index].id == document.id && !pick.rank)
                        pick.rank = index + 1;
                    if (index < wanted)
                        pick.first.append(bundle.page[index].path);
                }
            } catch (const std::exception &error) {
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
            std::printf("  \"%s\" in %s: %d file%s hold%s it, the search finds %lld, the file ranks %s; "
                        "the first %lld:\n",
                        qPrintable(pick.word), qPrintable(pick.path), pick.files, pick.files == 1 ? "" : "s",
                        pick.files == 1 ? "s" : "", qlonglong(pick.total), qPrintable(pick.where()),
                        qlonglong(pick.first.size()));
            for (const QString &path : pick.first)
                std::printf("      %s\n", qPrintable(path));
        }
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
