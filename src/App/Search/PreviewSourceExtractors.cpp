/*
 * Builds the preview's fallback extractor table from the standard in-process registry, narrowed to
 * four extensions. Each entry's operation is swapped for a call into an extraction worker that
 * uses the given launch options. The constructor builds the table once, and each lookup lowercases
 * the requested type before asking the registry.
 */
#include "App/Search/PreviewSourceExtractors.h"

#include "Extractors/OCRPageCheckpoints.h"
#include "Extractors/StandardExtractionRegistry.h"

#include <vector>

namespace {

// The in-process table's entries for the fallback types, each keeping its parser version
// but handing the file to a worker.
ExtractionRegistry fallbackRegistry(const ExtractionWorker::LaunchOptions &launch)
{
    // Only the listed extensions survive filtering, so any other file type has no entry and no
    // fallback.
    const ExtractionRegistry standard = StandardExtractionRegistry::make(false).filtering(
        {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("wpd"), QStringLiteral("rtf")});
    std::vector<AnyDocumentExtractor> extractors;
    for (const auto &[extension, extractor] : standard.extractorsByExtension()) {
        // Each extension gets one extractor that keeps its in-process parser version. The lambda
        // captures the launch options by value, so every call starts a worker with the options
        // this table was built with.
        extractors.emplace_back(QSet<QString> {extension}, extractor.parserVersion(),
                                [launch](QString path, CancellationToken token) {
                                    return ExtractionWorker::extract(std::move(path), launch, std::move(token));
                                });
    }
    return ExtractionRegistry(extractors);
}

} // namespace

ExtractionWorker::LaunchOptions PreviewSourceExtractors::standardWorkerLaunch()
{
    ExtractionWorker::LaunchOptions launch;
    launch.checkpointRoot = OCRPageCheckpoints::standardRoot();
    launch.executable = ExtractionWorker::executablePath();
    return launch;
}

PreviewSourceExtractors::PreviewSourceExtractors(ExtractionWorker::LaunchOptions workerLaunch)
    : m_registry(fallbackRegistry(workerLaunch))
{
}

std::optional<AnyDocumentExtractor> PreviewSourceExtractors::extractor(const QString &fileType) const
{
    // Lowercasing lets "DOCX" or "Rtf" find the lowercase extensions the table was filtered by.
    return m_registry.extractor(fileType.toLower());
}
