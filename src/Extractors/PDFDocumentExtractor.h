#pragma once

#include "Extractors/DocumentExtractor.h"

#include <QString>

#include <functional>
#include <limits>
#include <optional>

struct IndexedPageText;
struct OCRProgress;
class PDFPage;

// PDF files: the text layer of every page through Poppler, and Tesseract for pages that
// have no usable text layer, one page image at a time, each library loaded from its
// module (see ExtractorModule). Every recognised page is saved as a page checkpoint
// before the next page starts, so a run that is interrupted, deferred or timed out
// resumes where it stopped; saved pages never count against maxOCRPages.
//
// The result always carries the checkpoint of the file's current revision and a page map
// in UTF-16 units of the text. needsDeepOCR is set exactly when scanned pages were left
// for later because maxOCRPages was spent.
class PDFDocumentExtractor final : public DocumentExtractor {
public:
    // Asked before every page; true stops the run with OCRWorkDeferred.
    using DeferralTest = std::function<bool()>;
    using ProgressHandler = std::function<void(const OCRProgress &)>;
    // Receives every page record as soon as it is made; an exception ends the run with it.
    using PageHandler = std::function<void(const IndexedPageText &)>;
    // Replaces Tesseract for every page that needs OCR; nothing counts as no text.
    using PageRecognizer = std::function<std::optional<QString>(const PDFPage &)>;

    // "pdfkit-ocr-v1" names the stored results of this extractor whatever library reads
    // the pages: changing it would extract every PDF again.
    static constexpr const char *parserVersionTag = "pdfkit-ocr-v1";
    static constexpr qint64 unlimitedOCRPages = std::numeric_limits<qint64>::max();

    // The callbacks may be called on any thread, one call at a time; empty ones are not
    // called, and an empty deferral test never defers.
    PDFDocumentExtractor(qint64 maxOCRPages, bool accurate, QString checkpointRoot, DeferralTest shouldDefer = {},
                         ProgressHandler onProgress = {}, PageHandler onPage = {}, PageRecognizer recognizePage = {});

    QSet<QString> supportedExtensions() const override;
    QString parserVersion() const override;
    // Fails with ExtractionError "Unable to open PDF" for a file Poppler cannot read and
    // "Password-protected PDF; unlock a copy before indexing" for a locked one; passes on
    // the errors of loading the PDF, dictionaries and text recognition modules (each only
    // when a page first needs it), the checkpoint, the recogniser and the callbacks
    // unchanged, and
    // OCRWorkDeferred and CancellationError untouched. Pages saved before a failure stay
    // saved.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

    qint64 maxOCRPages() const { return m_maxOCRPages; }
    bool accurate() const { return m_accurate; }
    const QString &checkpointRoot() const { return m_checkpointRoot; }

    // The text that makes a page findable by both its text layer and its recognised text:
    // either one alone when the other is empty or already holds it as a whole passage
    // (ignoring case, on word boundaries), else both, the text layer first. Both are
    // normalised to one line first.
    static QString searchablePageText(const QString &embedded, const QString &recognized);

private:
    friend class PDFExtractionRun;

    qint64 m_maxOCRPages;
    bool m_accurate;
    QString m_checkpointRoot;
    DeferralTest m_shouldDefer;
    ProgressHandler m_onProgress;
    PageHandler m_onPage;
    PageRecognizer m_recognizePage;
};
