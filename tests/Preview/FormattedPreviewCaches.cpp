/*
 * Builds the three preview caches a test uses, all running through one held runner, and hands out
 * page sources that count the requests still running. The constructor shares one LibreOffice
 * converter between the presentation and Word caches and gives the WordPerfect cache its own
 * converter on the same runner. sources() wraps each cache in a lambda that calls pageOf, which
 * keeps the shared counter up to date. The destructor opens the gate and waits for that counter to
 * reach zero before the caches go.
 */
#include "FormattedPreviewCaches.h"

#include "App/Preview/ConverterSandbox.h"
#include "App/Preview/LibreOfficeConverter.h"
#include "Extractors/WordPerfectConverter.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Settings in the real cache layout. The pdf renderer selects the presentation subfolder and
// texts, and any other renderer selects the Word ones, under root.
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

// Counts the requests under way, also those whose viewer has gone, so the caches outlive them.
template<typename Cache>
QCoro::Task<QString> pageOf(std::shared_ptr<int> requests, Cache *cache, QString path, CancellationToken token)
{
    // The counter is held by shared_ptr, so it outlives a viewer. The scope guard decrements it on
    // every way out: a return, an exception, or the coroutine being destroyed.
    ++*requests;
    const auto ended = qScopeGuard([requests] { --*requests; });
    co_return co_await cache->previewHTMLURL(std::move(path), std::move(token));
}

}

FormattedPreviewCaches::FormattedPreviewCaches(const QString &root, Runs runs, bool converterAvailable)
{
    // Opened before any converter exists, so in free mode no run ever waits.
    if (runs == Runs::free)
        runner->release();
    LibreOfficeConverter::Settings converterSettings;
    converterSettings.sandboxPrefix = ConverterSandbox::standardPrefix();
    // With converterAvailable false, the sandbox check always answers false.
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

FormattedPreviewCaches::~FormattedPreviewCaches()
{
    // A request may still be under way for a viewer a test has already closed; the caches
    // it runs in go only after it has ended.
    runner->release();
    // Members are destroyed only after this body returns, so waiting here keeps the caches alive
    // until the last request ends. After 60 s the test fails instead of hanging.
    if (!QTest::qWaitFor([this] { return *m_requests == 0; }, 60'000))
        ADD_FAILURE() << *m_requests << " preview requests never ended";
}

PreviewPageSources FormattedPreviewCaches::sources()
{
    PreviewPageSources sources;
    // Each lambda holds its cache by raw pointer and the counter by shared_ptr, so a source must
    // not be used after this object is gone.
    sources.presentations = [requests = m_requests, cache = presentations.get()](QString path, CancellationToken token) {
        return pageOf(requests, cache, std::move(path), std::move(token));
    };
    sources.wordDocuments = [requests = m_requests, cache = wordDocuments.get()](QString path, CancellationToken token) {
        return pageOf(requests, cache, std::move(path), std::move(token));
    };
    sources.wordPerfect = [requests = m_requests, cache = wordPerfect.get()](QString path, CancellationToken token) {
        return pageOf(requests, cache, std::move(path), std::move(token));
    };
    return sources;
}
