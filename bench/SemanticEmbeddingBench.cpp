/*
 * Google Benchmark cases for the built-in sentence embedding. They measure the steady cost of
 * embedding one fixed passage, and the cost of opening the word-vector table and embedding that
 * passage from nothing, with the process's resident growth. They also measure that load with the
 * file's pages first evicted from the page cache, and the resident cost of touching every entry of
 * the table. Each case stops with a skip error when the table cannot be opened, and the three load
 * cases open it inside the timed loop, so every iteration pays the whole open.
 */
#include "App/Semantic/SIFSentenceEmbedding.h"
#include "App/Semantic/WordVectorTable.h"
#include "ProcessMemory.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A passage as the re-ranker embeds it: 1,400 characters, already lower-cased.
QString legalPassage()
{
    // Built once, on the first call, by a static local initializer, which the language makes
    // thread-safe; later calls return the same string.
    static const QString passage = [] {
        const QString paragraph = QStringLiteral(
            "the tenant's counsel argued that the landlord breached the lease when he withheld the security "
            "deposit without an itemised statement of damages, and the court agreed that the notice served on "
            "the third of march was defective under the statute. the defendant's motion for summary judgment "
            "was denied, and the parties were ordered to attend mediation before the trial date set for the "
            "autumn term. ");
        // The paragraph is appended until the text holds at least 1,400 characters, then cut to
        // exactly 1,400, so the passage ends partway through a repeat.
        QString text;
        while (text.size() < 1400)
            text += paragraph;
        return text.left(1400);
    }();
    return passage;
}

void BM_BuiltInEmbeddingOfPassage(benchmark::State &state)
{
    // A null pointer here means the table could not be opened, and the case ends with a skip
    // instead of running.
    const std::shared_ptr<const SIFSentenceEmbedding> embedding = SIFSentenceEmbedding::english();
    if (!embedding) {
        state.SkipWithError("no word vectors beside the executable or in the build folder");
        return;
    }
    const QString passage = legalPassage();
    // The first vector maps the table and reads its pages in.
    benchmark::DoNotOptimize(embedding->vector(passage));
    for (auto _ : state)
        benchmark::DoNotOptimize(embedding->vector(passage));
    // Records the passage length, 1,400, beside the time, so a per-character cost can be worked
    // out from the report.
    state.counters["characters"] = double(passage.size());
}
BENCHMARK(BM_BuiltInEmbeddingOfPassage)->Unit(benchmark::kMicrosecond);

// From nothing to the first passage's vector: the header read, the mapping and its check,
// and the pages that passage touches. The resident growth counts what stays mapped.
void BM_BuiltInEmbeddingLoad(benchmark::State &state)
{
    const QString path = WordVectorTable::resourcePath();
    const QString passage = legalPassage();
    // Overwritten on every iteration, so the counter reports only the last iteration's growth, in
    // kilobytes divided by 1024.
    double residentGrowth = 0;
    for (auto _ : state) {
        const qint64 before = ProcessMemory::residentKilobytes();
        // Opened afresh from the explicit path in each iteration, so each timed run includes the
        // header read and the mapping; the shared pointer is dropped at the end of the iteration.
        const std::shared_ptr<const SIFSentenceEmbedding> embedding = SIFSentenceEmbedding::english(path);
        if (!embedding) {
            state.SkipWithError("no word vectors beside the executable or in the build folder");
            return;
        }
        benchmark::DoNotOptimize(embedding->vector(passage));
        residentGrowth = double(ProcessMemory::residentKilobytes() - before) / 1024;
    }
    state.counters["residentGrowthMB"] = residentGrowth;
}
BENCHMARK(BM_BuiltInEmbeddingLoad)->Unit(benchmark::kMillisecond);

// The same with the resource's pages first dropped from the page cache, as after a reboot.
void BM_BuiltInEmbeddingLoadFromDisk(benchmark::State &state)
{
    const QString path = WordVectorTable::resourcePath();
    const QString passage = legalPassage();
    for (auto _ : state) {
        // The eviction is kept out of the timing. If the file cannot be opened, the drop is
        // skipped without notice and that iteration measures a load from cache. A length of 0 asks
        // posix_fadvise to cover the file to its end.
        state.PauseTiming();
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
            ::close(descriptor);
        }
        state.ResumeTiming();
        const std::shared_ptr<const SIFSentenceEmbedding> embedding = SIFSentenceEmbedding::english(path);
        if (!embedding) {
            state.SkipWithError("no word vectors beside the executable or in the build folder");
            return;
        }
        benchmark::DoNotOptimize(embedding->vector(passage));
    }
}
// Fixed at 20 iterations rather than a count chosen by the library.
BENCHMARK(BM_BuiltInEmbeddingLoadFromDisk)->Unit(benchmark::kMillisecond)->Iterations(20);

// Every page of the table resident, as after a long session of varied searches.
void BM_BuiltInEmbeddingWholeTableResident(benchmark::State &state)
{
    const QString path = WordVectorTable::resourcePath();
    double resident = 0;
    for (auto _ : state) {
        const qint64 before = ProcessMemory::residentKilobytes();
        const std::shared_ptr<const WordVectorTable> table = WordVectorTable::open(path);
        if (!table) {
            state.SkipWithError("no word vectors beside the executable or in the build folder");
            return;
        }
        // Reading each entry's first component, weight and word length pulls that entry's data in.
        // The sum goes through DoNotOptimize so the reads cannot be dropped as unused.
        double sum = 0;
        for (std::uint32_t index = 0; index < table->wordCount(); ++index)
            sum += table->vector(index)[0] + table->weight(index) + double(table->word(index).size());
        benchmark::DoNotOptimize(sum);
        resident = double(ProcessMemory::residentKilobytes() - before) / 1024;
    }
    state.counters["residentGrowthMB"] = resident;
}
// Only three iterations, each walking the whole table.
BENCHMARK(BM_BuiltInEmbeddingWholeTableResident)->Unit(benchmark::kMillisecond)->Iterations(3);

}
