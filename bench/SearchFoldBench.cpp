#include "Query/FoldedTextSearch.h"
#include "Query/SearchTextFolding.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

// The literal check of a quoted phrase over documents of 1 KB, 50 KB and 2 MB, in plain
// ASCII and in the mixed text of a practice's files, where a name with an accent or a
// curly apostrophe turns up every few words.
constexpr std::array<int, 3> documentBytes{1024, 50 * 1024, 2 * 1024 * 1024};
enum Kind { ascii = 0, mixed = 1 };

std::string documentText(int bytes, int kind)
{
    static const char *const plainWords[] = {
        "Agreement", "party", "shall", "notice", "termination", "clause", "pursuant", "section", "court", "filing",
        "motion", "counsel", "Plaintiff", "defendant", "exhibit", "deposition", "witness", "evidence", "hearing",
    };
    static const char *const otherWords[] = {
        "M\xc3\xbcller", "O\xe2\x80\x99" "Brien", "r\xc3\xa9sum\xc3\xa9", "Z\xc3\xbcrich", "Krak\xc3\xb3w",
        "\xe2\x80\x9c" "final\xe2\x80\x9d", "S\xc3\xa3o", "Stra\xc3\x9f" "e",
    };
    std::string text;
    text.reserve(std::size_t(bytes) + 16);
    for (std::size_t index = 0; int(text.size()) < bytes; ++index) {
        if (kind == mixed && index % 7 == 3)
            text += otherWords[index / 7 % std::size(otherWords)];
        else
            text += plainWords[index % std::size(plainWords)];
        text += ' ';
    }
    // Cut at a character boundary.
    std::size_t end = std::size_t(bytes);
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

const std::string &document(benchmark::State &state)
{
    static std::array<std::array<std::string, 2>, documentBytes.size()> documents;
    std::string &text = documents[std::size_t(state.range(0))][std::size_t(state.range(1))];
    if (text.empty())
        text = documentText(documentBytes[std::size_t(state.range(0))], int(state.range(1)));
    return text;
}

// foldSearchText of the whole document, as the proximity check and the query side use it.
void foldWholeText(benchmark::State &state)
{
    const QString text = QString::fromStdString(document(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(foldSearchText(text));
    state.SetBytesProcessed(state.iterations() * qint64(document(state).size()));
}

// The phrase is absent: the whole document is folded and searched.
void searchAbsentPhrase(benchmark::State &state)
{
    const std::string &text = document(state);
    FoldedTextSearch search(QStringLiteral("summary judgment"));
    for (auto _ : state)
        benchmark::DoNotOptimize(search.isFoundIn(text));
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

// The phrase a tenth of the way in: the search stops soon after it.
void searchPhraseNearStart(benchmark::State &state)
{
    std::string text = document(state);
    text.insert(text.find(' ', text.size() / 10) + 1, "Summary Judgment ");
    FoldedTextSearch search(QStringLiteral("summary judgment"));
    for (auto _ : state)
        benchmark::DoNotOptimize(search.isFoundIn(text));
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

void documentShapes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"size", "mixed"});
    for (int size = 0; size < int(documentBytes.size()); ++size) {
        benchmark->Args({size, ascii});
        benchmark->Args({size, mixed});
    }
}

BENCHMARK(foldWholeText)->Apply(documentShapes);
BENCHMARK(searchAbsentPhrase)->Apply(documentShapes);
BENCHMARK(searchPhraseNearStart)->Apply(documentShapes);

}
