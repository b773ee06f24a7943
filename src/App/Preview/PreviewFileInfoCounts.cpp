/*
 * Computes the two counts that complete a file's metadata, on FileMetadataExecutor: the slide
 * parts of a .pptx archive and the pages of a PDF. Each coroutine rejects other file types before
 * queuing any work. Each job turns any std::exception from reading into nothing, so the awaiting
 * caller gets either a count or nothing.
 */
#include "App/Preview/FileMetadataExecutor.h"
#include "App/Preview/PreviewFileInfo.h"
#include "Extractors/PDFDocument.h"
#include "Extractors/ZIPReader.h"
#include "Support/BackgroundJob.h"
#include "Support/LocalFileAvailability.h"

#include <exception>

namespace PreviewFileInfo {

namespace {

std::optional<qint64> countSlides(const QString &path) noexcept
{
    try {
        const ZIPReader::Entries slides = ZIPReader::entries(path, [](const QString &name) {
            // Only names like "ppt/slides/slide3.xml" count; relationship files under
            // ppt/slides/_rels/ do not start with this prefix.
            return name.startsWith(QLatin1String("ppt/slides/slide")) && name.endsWith(QLatin1String(".xml"));
        });
        return qint64(slides.size());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<qint64> countPages(const QString &path) noexcept
{
    try {
        // An online-only file is never fetched just to count its pages.
        LocalFileAvailability::requireDownloaded(path);
        const std::unique_ptr<PDFDocument> document = PDFDocument::open(path);
        if (!document)
            return std::nullopt;
        return qint64(document->pageCount());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

}

// The counts run to the end whoever waits for them: a caller that moved on drops the value.
QCoro::Task<std::optional<qint64>> presentationSlideCount(SearchResult result)
{
    if (result.fileType.toLower() != u"pptx")
        co_return std::nullopt;
    auto count = detail::awaitJobOn(
        FileMetadataExecutor::shared(), [path = result.path]() { return countSlides(path); }, CancellationToken());
    co_return co_await count;
}

QCoro::Task<std::optional<qint64>> fallbackPageCount(SearchResult result, std::optional<qint64> existing)
{
    if (existing)
        co_return existing;
    if (result.fileType.toLower() != u"pdf")
        co_return std::nullopt;
    auto count = detail::awaitJobOn(
        FileMetadataExecutor::shared(), [path = result.path]() { return countPages(path); }, CancellationToken());
    co_return co_await count;
}

}
