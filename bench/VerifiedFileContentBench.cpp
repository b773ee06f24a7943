#include "Support/Sha256.h"
#include "Support/VerifiedFileContentReader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 fileSize = 256 * 1024 * 1024;

// One file shared by the runs, written once and then read from the page cache, so the
// figures measure hashing and reading, not the disk.
const QString &cachedFile()
{
    static const std::unique_ptr<QTemporaryFile> file = [] {
        auto temporary = std::make_unique<QTemporaryFile>();
        temporary->open();
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + i / 977);
        for (qint64 written = 0; written < fileSize; written += block.size())
            temporary->write(block);
        temporary->flush();
        return temporary;
    }();
    static const QString path = file->fileName();
    return path;
}

// The ceiling: SHA-256 of bytes already in memory, one chunk at a time.
void sha256OfChunksInMemory(benchmark::State &state)
{
    const QByteArray chunk(VerifiedFileContentReader::chunkSize, 'x');
    for (auto _ : state) {
        Sha256 hash;
        for (qint64 done = 0; done < fileSize; done += chunk.size())
            hash.update(chunk.constData(), size_t(chunk.size()));
        benchmark::DoNotOptimize(hash.hexDigest());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(sha256OfChunksInMemory)->Unit(benchmark::kMillisecond);

// Duplicate verification's cost per file: status, one read pass with a deferral question
// per chunk, status again.
void verifiedContentOfCachedFile(benchmark::State &state)
{
    const QString &path = cachedFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(VerifiedFileContentReader::read(path, [] { return false; }));
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(verifiedContentOfCachedFile)->Unit(benchmark::kMillisecond);

} // namespace
