#pragma once

#include "HeldCommandRunner.h"

#include "App/Preview/PreviewPageSources.h"
#include "App/Preview/QuickLookHTMLPreviewCache.h"
#include "App/Preview/WordPerfectPreviewCache.h"

#include <QString>

#include <memory>

// The application's three preview caches as a test builds them: in a folder of the test's
// own, with the real converters. The converters run through a held runner, so a test can
// act while a conversion is surely running; release() lets every conversion go on. A
// computer without a network-free place for LibreOffice is the one thing faked: with
// converterAvailable false the LibreOffice caches fail as they would there.
struct FormattedPreviewCaches {
    enum class Runs { held, free };

    FormattedPreviewCaches(const QString &root, Runs runs, bool converterAvailable = true);
    ~FormattedPreviewCaches();
    FormattedPreviewCaches(const FormattedPreviewCaches &) = delete;
    FormattedPreviewCaches &operator=(const FormattedPreviewCaches &) = delete;

    PreviewPageSources sources();
    void release() { runner->release(); }

    std::shared_ptr<HeldCommandRunner> runner = std::make_shared<HeldCommandRunner>();
    std::unique_ptr<QuickLookHTMLPreviewCache> presentations;
    std::unique_ptr<QuickLookHTMLPreviewCache> wordDocuments;
    std::unique_ptr<WordPerfectPreviewCache> wordPerfect;

private:
    std::shared_ptr<int> m_requests = std::make_shared<int>(0);
};
