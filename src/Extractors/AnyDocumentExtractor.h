#pragma once

#include "Model/ExtractedDocument.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <chrono>
#include <concepts>
#include <functional>
#include <memory>

class DocumentExtractor;

// Extracts one file: takes its local path and the token that stops it. Called on the
// caller's thread and may be called from several threads at once; it must not block that
// thread (in-process extractors hop to background work, a worker-backed entry awaits the
// worker's events) and must own everything it touches, since a timed-out extraction is
// left running unawaited until it notices its token.
using ExtractionOperation = std::function<QCoro::Task<ExtractedDocument>(QString path, CancellationToken token)>;

// Any extractor behind one function, as the registry holds it: in-process, or (built
// from the three parts) backed by anything else that yields an ExtractedDocument, such as
// an extraction worker process. Immutable; copies share the extractor.
class AnyDocumentExtractor {
public:
    // The longest one extraction may take before it is given up.
    static constexpr std::chrono::seconds standardTimeLimit {120};

    AnyDocumentExtractor(QSet<QString> supportedExtensions, QString parserVersion, ExtractionOperation operation);

    // Runs extractor in background work (BlockingIOExecutor), never on the caller's thread.
    explicit AnyDocumentExtractor(std::shared_ptr<const DocumentExtractor> extractor);

    // Keeps a copy of extractor.
    template<std::derived_from<DocumentExtractor> Extractor>
    explicit AnyDocumentExtractor(Extractor extractor)
        : AnyDocumentExtractor(std::shared_ptr<const DocumentExtractor>(std::make_shared<const Extractor>(std::move(extractor))))
    {
    }

    const QSet<QString> &supportedExtensions() const { return m_supportedExtensions; }
    const QString &parserVersion() const { return m_parserVersion; }
    const ExtractionOperation &operation() const { return m_operation; }

    // Runs the operation on path against timeLimit. Returns its document or rethrows its
    // error unchanged; ExtractionError "Extraction timed out; the file will not be tried
    // again until it changes or you use Retry in Failed Files" when the limit passes first
    // (the operation is then cancelled and left unawaited).
    // When token is already cancelled, CancellationError without starting anything; a
    // later cancellation ends the wait at once and cancels the operation. The limit is a
    // timer on the calling thread, so that thread needs a running event loop.
    QCoro::Task<ExtractedDocument> extract(const QString &path, CancellationToken token = CancellationToken::current(),
                                           std::chrono::nanoseconds timeLimit = standardTimeLimit) const;

private:
    QSet<QString> m_supportedExtensions;
    QString m_parserVersion;
    ExtractionOperation m_operation;
};
