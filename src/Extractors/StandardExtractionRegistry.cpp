/*
 * Builds the system's extractors and the two registries over them. make wraps each in-process
 * extractor in an AnyDocumentExtractor. When isolated, it replaces each with a wrapper that keeps
 * the extractor's extensions and parser version but hands every file to extractInWorker, which
 * launches a worker process through ExtractionWorker. inProcessExtractor answers from a table
 * built once per process, returning the first entry that claims the extension.
 */
#include "Extractors/StandardExtractionRegistry.h"

#include "Extractors/DOCXDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Extractors/ExtractionWorker.h"
#include "Extractors/HTMLDocumentExtractor.h"
#include "Extractors/ImageDocumentExtractor.h"
#include "Extractors/LegacyWordDocumentExtractor.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Extractors/OlkMessageExtractor.h"
#include "Extractors/PDFDocumentExtractor.h"
#include "Extractors/PlainTextDocumentExtractor.h"
#include "Extractors/PresentationDocumentExtractor.h"
#include "Extractors/RFC822DocumentExtractor.h"
#include "Extractors/RTFDocumentExtractor.h"
#include "Extractors/SpotlightDocumentExtractor.h"
#include "Extractors/SpreadsheetDocumentExtractor.h"
#include "Extractors/WordPerfectDocumentExtractor.h"
#include "Model/ExtractedDocument.h"

namespace StandardExtractionRegistry {

namespace {

// A coroutine takes its arguments by value so that they live in its frame across the suspension;
// references to the caller's path or token could dangle by the time it resumes.
QCoro::Task<ExtractedDocument> extractInWorker(QString path, CancellationToken token,
                                               ExtractionWorker::WorkerStart start)
{
    ExtractionWorker::LaunchOptions options;
    options.workerStart = start;
    // The worker gets the same checkpoint root that the in-process PDF and image extractors are
    // built with.
    options.checkpointRoot = OCRPageCheckpoints::standardRoot();
    options.executable = ExtractionWorker::executablePath();
    auto extraction = ExtractionWorker::extract(std::move(path), std::move(options), std::move(token));
    // The task from ExtractionWorker::extract is awaited, and its document or exception is passed
    // on unchanged.
    co_return co_await extraction;
}

} // namespace

std::vector<std::shared_ptr<const DocumentExtractor>> inProcessExtractors()
{
    // No two entries share an extension, so the order decides nothing; it is kept stable
    // for whoever reads the table.
    return {
        std::make_shared<const PDFDocumentExtractor>(1, true, OCRPageCheckpoints::standardRoot()),
        std::make_shared<const DOCXDocumentExtractor>(),
        std::make_shared<const LegacyWordDocumentExtractor>(),
        std::make_shared<const WordPerfectDocumentExtractor>(),
        std::make_shared<const PlainTextDocumentExtractor>(),
        std::make_shared<const RTFDocumentExtractor>(),
        std::make_shared<const HTMLDocumentExtractor>(),
        std::make_shared<const SpreadsheetDocumentExtractor>(),
        std::make_shared<const PresentationDocumentExtractor>(),
        std::make_shared<const OlkMessageExtractor>(),
        std::make_shared<const SpotlightDocumentExtractor>(),
        std::make_shared<const RFC822DocumentExtractor>(),
        // Image text waits for the deep-OCR queue; indexing only checks the image.
        std::make_shared<const ImageDocumentExtractor>(false, OCRPageCheckpoints::standardRoot()),
    };
}

ExtractionRegistry make(bool isolated, ExtractionWorker::WorkerStart start)
{
    std::vector<AnyDocumentExtractor> extractors;
    // The vector returned by inProcessExtractors is a temporary kept alive by the range-for, so
    // its pointers can be moved out rather than copied.
    for (std::shared_ptr<const DocumentExtractor> &extractor : inProcessExtractors())
        extractors.emplace_back(std::move(extractor));
    // Both branches build the registry from the same list, so the isolated form has the same
    // extensions in the same order.
    if (!isolated)
        return ExtractionRegistry(extractors);
    std::vector<AnyDocumentExtractor> isolatedExtractors;
    isolatedExtractors.reserve(extractors.size());
    for (const AnyDocumentExtractor &extractor : extractors)
        isolatedExtractors.push_back(isolating(extractor, start));
    return ExtractionRegistry(isolatedExtractors);
}

std::shared_ptr<const DocumentExtractor> inProcessExtractor(const QString &extension)
{
    // Built once per process: a host builds it before it forks, so that its workers find
    // it made. The extractors are immutable.
    static const std::vector<std::shared_ptr<const DocumentExtractor>> table = inProcessExtractors();
    for (const std::shared_ptr<const DocumentExtractor> &extractor : table) {
        // The first extractor that claims the extension is returned; an extension that no entry
        // claims gives null.
        if (extractor->supportedExtensions().contains(extension))
            return extractor;
    }
    return nullptr;
}

AnyDocumentExtractor isolating(const AnyDocumentExtractor &extractor, ExtractionWorker::WorkerStart start)
{
    // Only the given extractor's extensions and parser version are kept. The lambda captures
    // nothing but start, because the worker chooses its own extractor from the file's extension.
    return AnyDocumentExtractor(extractor.supportedExtensions(), extractor.parserVersion(),
                                [start](QString path, CancellationToken token) {
                                    return extractInWorker(std::move(path), std::move(token), start);
                                });
}

}
