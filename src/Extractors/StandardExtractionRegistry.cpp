#include "Extractors/StandardExtractionRegistry.h"

#include "Extractors/DOCXDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Extractors/ExtractionWorker.h"
#include "Extractors/ImageDocumentExtractor.h"
#include "Extractors/PDFDocumentExtractor.h"
#include "Extractors/PlainTextDocumentExtractor.h"
#include "Model/AppPaths.h"
#include "Model/ExtractedDocument.h"

#include <QDir>

namespace StandardExtractionRegistry {

namespace {

QString checkpointRoot()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("OCRCheckpoints"));
}

QCoro::Task<ExtractedDocument> extractInWorker(QString path, CancellationToken token)
{
    ExtractionWorker::LaunchOptions options;
    options.checkpointRoot = checkpointRoot();
    options.executable = ExtractionWorker::executablePath();
    auto extraction = ExtractionWorker::extract(std::move(path), std::move(options), std::move(token));
    co_return co_await extraction;
}

} // namespace

ExtractionRegistry make(bool isolated)
{
    const std::vector<AnyDocumentExtractor> extractors {
        AnyDocumentExtractor(PDFDocumentExtractor(1, true, checkpointRoot())),
        AnyDocumentExtractor(DOCXDocumentExtractor()),
        AnyDocumentExtractor(PlainTextDocumentExtractor()),
        // Image text waits for the deep-OCR queue; indexing only checks the image.
        AnyDocumentExtractor(ImageDocumentExtractor(false, checkpointRoot())),
    };
    if (!isolated)
        return ExtractionRegistry(extractors);
    std::vector<AnyDocumentExtractor> isolatedExtractors;
    isolatedExtractors.reserve(extractors.size());
    for (const AnyDocumentExtractor &extractor : extractors)
        isolatedExtractors.push_back(isolating(extractor));
    return ExtractionRegistry(isolatedExtractors);
}

AnyDocumentExtractor isolating(const AnyDocumentExtractor &extractor)
{
    return AnyDocumentExtractor(extractor.supportedExtensions(), extractor.parserVersion(), &extractInWorker);
}

}
