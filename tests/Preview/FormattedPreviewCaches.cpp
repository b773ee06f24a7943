#include "FormattedPreviewCaches.h"

#include "App/Preview/ConverterSandbox.h"
#include "App/Preview/LibreOfficeConverter.h"
#include "Extractors/WordPerfectConverter.h"

#include <QDir>

namespace {

QuickLookHTMLPreviewCache::Settings cacheSettings(const QString &root, QuickLookHTMLPreviewCache::Renderer renderer,
                                                   std::shared_ptr<const LibreOfficeConverter> converter)
{
    QuickLookHTMLPreviewCache::Settings settings;
    const bool pdf = renderer == QuickLookHTMLPreviewCache::Renderer::pdf;
    settings.subdirectory = pdf ? QStringLiteral("PresentationPreviewCache") : QStringLiteral("WordDocumentPreviewCache");
    settings.errorDomain = pdf ? QStringLiteral("VeltoraPresentationPreview") : QStringLiteral("VeltoraWordDocumentPreview");
    settings.timeoutDescription = QStringLiteral("Preview generation timed out.");
    settings.missingPreviewDescription = pdf ? QStringLiteral("LibreOffice did not produce a presentation preview.")
                                             : QStringLiteral("LibreOffice did not produce a Word document preview.");
    settings.renderer = renderer;
    settings.cacheRoot = QDir(root).filePath(settings.subdirectory);
    settings.converter = std::move(converter);
    return settings;
}

QCoro::Task<QString> pageOf(QuickLookHTMLPreviewCache *cache, QString path, CancellationToken token)
{
    co_return co_await cache->previewHTMLURL(std::move(path), std::move(token));
}

QCoro::Task<QString> wordPerfectPageOf(WordPerfectPreviewCache *cache, QString path, CancellationToken token)
{
    co_return co_await cache->previewHTMLURL(std::move(path), std::move(token));
}

}

FormattedPreviewCaches::FormattedPreviewCaches(const QString &root, Runs runs, bool converterAvailable)
{
    if (runs == Runs::free)
        runner->release();
    LibreOfficeConverter::Settings converterSettings;
    converterSettings.sandboxPrefix = ConverterSandbox::standardPrefix();
    converterSettings.sandboxAvailable = converterAvailable ? std::function<bool()>(&ConverterSandbox::isAvailable)
                                                            : std::function<bool()>([] { return false; });
    converterSettings.runner = runner;
    const auto converter = std::make_shared<const LibreOfficeConverter>(converterSettings);
    presentations = std::make_unique<QuickLookHTMLPreviewCache>(
        cacheSettings(root, QuickLookHTMLPreviewCache::Renderer::pdf, converter));
    wordDocuments = std::make_unique<QuickLookHTMLPreviewCache>(
        cacheSettings(root, QuickLookHTMLPreviewCache::Renderer::wordHTML, converter));
    wordPerfect = std::make_unique<WordPerfectPreviewCache>(QDir(root).filePath(QStringLiteral("WordPerfectPreviewCache")),
                                                            std::make_shared<const WordPerfectConverter>(runner));
}

PreviewPageSources FormattedPreviewCaches::sources()
{
    PreviewPageSources sources;
    sources.presentations = [cache = presentations.get()](QString path, CancellationToken token) {
        return pageOf(cache, std::move(path), std::move(token));
    };
    sources.wordDocuments = [cache = wordDocuments.get()](QString path, CancellationToken token) {
        return pageOf(cache, std::move(path), std::move(token));
    };
    sources.wordPerfect = [cache = wordPerfect.get()](QString path, CancellationToken token) {
        return wordPerfectPageOf(cache, std::move(path), std::move(token));
    };
    return sources;
}
