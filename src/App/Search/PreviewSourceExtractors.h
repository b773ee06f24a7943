#pragma once

#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Extractors/ExtractionWorker.h"

#include <QString>

#include <optional>

// The extractors of the text preview's source fallback, by file type: doc, docx, wpd and
// rtf are read again from disk when their stored text is missing; every other type has no
// fallback. Each is the extractor the index uses for the type, with its parser version,
// but runs in an extraction worker process under the launcher's time-out, so a file that
// crashes or hangs its reader costs one preview and never the application. The worker
// picks its extractor by the file's extension, which is what a file type is made of.
// Immutable; copies share the table.
class PreviewSourceExtractors {
public:
    // Launches as indexing makes them: the worker beside the application, the standard
    // checkpoint folder and the launcher's default time-out.
    static ExtractionWorker::LaunchOptions standardWorkerLaunch();

    explicit PreviewSourceExtractors(ExtractionWorker::LaunchOptions workerLaunch = standardWorkerLaunch());

    // The fallback for a result's file type, in any letter case; nothing for a type without one.
    std::optional<AnyDocumentExtractor> extractor(const QString &fileType) const;

private:
    ExtractionRegistry m_registry;
};
