#include "Model/TextUtilities.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// 50,000,000 characters of extracted-looking text: words, CR LF line ends, runs of blank
// lines, tabs and no-break spaces, accented letters written with combining marks, emoji.
const QString &fiftyMegabyteText()
{
    static const QString text = [] {
        const QString pieces[] = {
            QStringLiteral("engagement "), QStringLiteral("letter\t\t"), QStringLiteral("pleading\u00A0\u00A0"),
            QStringLiteral("re\u0301sume\u0301 "), QStringLiteral("settlement\r\n"), QStringLiteral("\n\n\n\n"),
            QStringLiteral("Rule 12(b)(6) "), QStringLiteral("😀 "), QStringLiteral("  draft  "),
        };
        const qsizetype size = 50'000'000;
        QString built;
        built.reserve(size + 32);
        for (unsigned state = 1; built.size() < size;) {
            state = state * 1103515245u + 12345u;
            built += pieces[(state >> 16) % std::size(pieces)];
        }
        built.truncate(size);
        return built;
    }();
    return text;
}

qint64 statusKilobytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Peak memory taken by one run beyond what the process held before, per byte of the text
// (UTF-16). Resets the kernel's high-water mark first, so earlier runs do not count.
double extraMemoryPerTextByte(const std::function<void()> &run)
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        return -1;
    clearRefs.close();
    const qint64 before = statusKilobytes("VmRSS:");
    run();
    const qint64 peak = statusKilobytes("VmHWM:");
    return double(peak - before) * 1024.0 / double(fiftyMegabyteText().size() * 2);
}

void normalizedPreviewTextOf50MB(benchmark::State &state)
{
    const QString &text = fiftyMegabyteText();
    state.counters["extraMemoryPerTextByte"] = extraMemoryPerTextByte(
        [&text] { benchmark::DoNotOptimize(TextUtilities::normalizedPreviewText(text)); });
    for (auto _ : state)
        benchmark::DoNotOptimize(TextUtilities::normalizedPreviewText(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(normalizedPreviewTextOf50MB)->Unit(benchmark::kMillisecond);

void collapsedWhitespaceOf50MB(benchmark::State &state)
{
    const QString &text = fiftyMegabyteText();
    state.counters["extraMemoryPerTextByte"] = extraMemoryPerTextByte(
        [&text] { benchmark::DoNotOptimize(TextUtilities::collapsedWhitespace(text)); });
    for (auto _ : state)
        benchmark::DoNotOptimize(TextUtilities::collapsedWhitespace(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(collapsedWhitespaceOf50MB)->Unit(benchmark::kMillisecond);

// The extractors hand their text over, so the cap works on a shared copy: cutting it copies
// only the part kept.
void cappedExtractedTextOf50MB(benchmark::State &state)
{
    const QString &text = fiftyMegabyteText();
    state.counters["extraMemoryPerTextByte"] = extraMemoryPerTextByte(
        [&text] { benchmark::DoNotOptimize(TextUtilities::cappedExtractedText(text, {})); });
    for (auto _ : state)
        benchmark::DoNotOptimize(TextUtilities::cappedExtractedText(text, {}));
}
BENCHMARK(cappedExtractedTextOf50MB)->Unit(benchmark::kMillisecond);

// The road of an extracted text: capped, then cleaned for the preview.
void capThenNormalizeOf50MB(benchmark::State &state)
{
    const QString &text = fiftyMegabyteText();
    const auto run = [&text] {
        const TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(text, {});
        benchmark::DoNotOptimize(TextUtilities::normalizedPreviewText(capped.text));
    };
    state.counters["extraMemoryPerTextByte"] = extraMemoryPerTextByte(run);
    for (auto _ : state)
        run();
}
BENCHMARK(capThenNormalizeOf50MB)->Unit(benchmark::kMillisecond);

}
