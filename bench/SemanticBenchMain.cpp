#include "SemanticRerankFigures.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstring>

// marovi-semantic-bench [benchmark options]: the built-in embedding's speed and memory.
// marovi-semantic-bench rerank --data DIR [--rounds N]: cold and warm re-ranks over a copy
// of a built archive.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "rerank") == 0)
        return SemanticRerankFigures::run(QCoreApplication::arguments().mid(2));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
