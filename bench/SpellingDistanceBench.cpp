#include "Query/SpellingDistance.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// The store measures every vocabulary word of its prefilter against the typed term, so a
// word pair must cost well under the time budget of a suggestion.
void spellingDistanceOf24CharacterWords(benchmark::State &state)
{
    const QString typed = QStringLiteral("counterindemnificationsx");
    const QString candidate = QStringLiteral("counterindemnifictaionsy");
    for (auto _ : state)
        benchmark::DoNotOptimize(SpellingDistance::distance(typed, candidate));
}
BENCHMARK(spellingDistanceOf24CharacterWords);

void suggestionDistanceOf24CharacterWords(benchmark::State &state)
{
    const QString typed = QStringLiteral("counterindemnificationsx");
    const QString candidate = QStringLiteral("counterindemnifictaions");
    for (auto _ : state)
        benchmark::DoNotOptimize(SpellingDistance::suggestionDistance(typed, candidate, 2));
}
BENCHMARK(suggestionDistanceOf24CharacterWords);

void spellingDistanceOf24CharacterAccentedWords(benchmark::State &state)
{
    const QString typed = QStringLiteral("r\u00e9assurances-\u00e9l\u00e9ments\u00e7as");
    const QString candidate = QStringLiteral("re\u0301assurance-e\u0301le\u0301mentsc\u0327as");
    for (auto _ : state)
        benchmark::DoNotOptimize(SpellingDistance::distance(typed, candidate));
}
BENCHMARK(spellingDistanceOf24CharacterAccentedWords);

}
