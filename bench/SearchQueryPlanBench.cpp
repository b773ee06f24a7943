#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParser.h"
#include "Query/SearchQueryPlan.h"

#include <benchmark/benchmark.h>

namespace {

// Twenty words with phrases, proximities, NOT, a group, a prefix and a typographic quote:
// the longest query a person plausibly types. The budget is 50 microseconds for the
// whole plan, since it is rebuilt on every keystroke after the debounce.
const QString kQuery = QString::fromUtf8(
    "contract \u201Cbreach of contract\u201D NEAR/5 damages NOT \"final notice\" (lease OR tenant) indemn* "
    "waiver NEAR/3 consent 2023 o'brien NOT draft \"rule 1.7\" exhibit invoice settlement court motion");

void tokenizeTwentyTermQuery(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchQueryParser::Tokenizer(kQuery).tokenize());
}
BENCHMARK(tokenizeTwentyTermQuery)->Unit(benchmark::kMicrosecond);

void parseTwentyTermQuery(benchmark::State &state)
{
    const SearchQueryParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.parse(kQuery));
}
BENCHMARK(parseTwentyTermQuery)->Unit(benchmark::kMicrosecond);

void compileTwentyTermQuery(benchmark::State &state)
{
    const QueryNode root = SearchQueryParser().parse(kQuery);
    const SearchQueryCompiler compiler;
    for (auto _ : state)
        benchmark::DoNotOptimize(compiler.compile(root));
}
BENCHMARK(compileTwentyTermQuery)->Unit(benchmark::kMicrosecond);

// The whole road from typed text to plan: operators split off, tokenized, parsed,
// compiled, highlight terms and ranking expression drawn.
void planTwentyTermQuery(benchmark::State &state)
{
    const QString typed = QStringLiteral("in:Clients ") + kQuery;
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchQueryPlan::make(SearchOperatorParser::parse(typed).query));
}
BENCHMARK(planTwentyTermQuery)->Unit(benchmark::kMicrosecond);

}
