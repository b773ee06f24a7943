#pragma once

#include "Extractors/DocumentExtractor.h"

#include <QString>

#include <functional>

class QImage;
struct IndexedPageText;
struct OCRProgress;

// Images (JPEG, PNG, TIFF, HEIC): every frame recognised by Tesseract, or, in deferring
// mode, only checked and left for the deep-OCR queue. Size limits are tested on the file
// size and the image header before any pixel is decoded, in both modes. Each frame is
// decoded on its own, scaled down to at most 2,500 pixels on its longest side, and every
// recognised frame is saved as a page checkpoint before the next one starts, so a run that
// is interrupted, deferred or timed out resumes where it stopped.
class ImageDocumentExtractor final : public DocumentExtractor {
public:
    // Asked before every frame; true stops the run with OCRWorkDeferred.
    using DeferralTest = std::function<bool()>;
    using ProgressHandler = std::function<void(const OCRProgress &)>;
    // Receives every frame record as soon as it is made; an exception ends the run with it.
    using PageHandler = std::function<void(const IndexedPageText &)>;
    // Replaces Tesseract: takes the decoded frame (orientation applied, longest side at
    // most 2,500 pixels, flattened onto white) and answers its text.
    using FrameRecognizer = std::function<QString(const QImage &frame)>;

    // "image-ocr-v1" names the stored results of this extractor whatever library reads the
    // images: changing it would extract every image again.
    static constexpr const char *parserVersionTag = "image-ocr-v1";
    static constexpr qint64 maximumFileSize = 104'857'600;
    static constexpr int longestRecognizedSide = 2'500;

    // The image extensions: the same set as the images file-type group.
    static const QSet<QString> &extensions();

    // The callbacks may be called on any thread, one call at a time; empty ones are not
    // called, and an empty deferral test never defers.
    ImageDocumentExtractor(bool performOCR, QString checkpointRoot, DeferralTest shouldDefer = {},
                           ProgressHandler onProgress = {}, PageHandler onPage = {}, FrameRecognizer recognizeFrame = {});

    QSet<QString> supportedExtensions() const override;
    QString parserVersion() const override;
    // Fails with ExtractionError "Image exceeds the 100 MB OCR limit" above 104,857,600
    // bytes; "Image file is empty" for a file of 0 bytes; "Image is invalid or exceeds the
    // 100 megapixel OCR limit" for a file that is no readable image, or whose first frame
    // (or, when recognised, any frame) declares a side outside 1 to 40,000 pixels or more
    // than 100,000,000 pixels; "Could not decode
    // image frame" for a frame whose pixels cannot be read. Passes on the errors of the
    // file's status, of loading the image and text recognition modules, the checkpoint, the
    // recogniser and the callbacks unchanged, and
    // OCRWorkDeferred and CancellationError untouched. Frames saved before a failure stay
    // saved.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

    bool performOCR() const { return m_performOCR; }
    const QString &checkpointRoot() const { return m_checkpointRoot; }

private:
    friend class ImageExtractionRun;

    bool m_performOCR;
    QString m_checkpointRoot;
    DeferralTest m_shouldDefer;
    ProgressHandler m_onProgress;
    PageHandler m_onPage;
    FrameRecognizer m_recognizeFrame;
};
