/*
 * Extracts the text of image files by OCR, frame by frame. extract sets the thread's cancellation
 * token and hands the work to a fresh ImageExtractionRun. The run checks the file's status, opens
 * the source and checks the first frame's declared size. Without OCR it stops there and returns an
 * empty document marked for deep OCR. Otherwise it prunes old checkpoints, then for each frame
 * takes the saved text or recognises and saves it. Each frame's text is cut to the remaining text
 * budget and handed to the page callback, with throttled progress reports. Finally the frames are
 * assembled into text and a page map.
 */
#include "Extractors/ImageDocumentExtractor.h"

#include "Extractors/CharacterPrefix.h"
#include "Extractors/ImageSource.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Extractors/TextRecognizer.h"
#include "Model/ExtractionError.h"
#include "Model/ImageFileExtensions.h"
#include "Model/IndexedPageText.h"
#include "Model/OCRProgress.h"
#include "Model/PosixError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationError.h"
#include "Support/CancellationTokenScope.h"
#include "Support/LocalFileAvailability.h"
#include "Support/OCRWorkDeferred.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>

#include <sys/stat.h>

namespace {

// The budget shared by all frames of one image.
constexpr qint64 textLimit = TextUtilities::extractedTextCharacterLimit;
constexpr auto progressInterval = std::chrono::milliseconds(250);

ExtractionError invalidImage()
{
    return ExtractionError(QStringLiteral("Image is invalid or exceeds the 100 megapixel OCR limit"));
}

}

// One call of extract(): the source, the records and the counters of a single pass.
class ImageExtractionRun {
public:
    ImageExtractionRun(const ImageDocumentExtractor &settings, QString path)
        : m_settings(settings)
        , m_path(std::move(path))
        , m_fileName(QFileInfo(m_path).fileName())
    {
    }

    ExtractedDocument run();

private:
    void checkFileSize() const;
    QString recognizeFrame(int frame);
    void reportProgress(qint64 completedFrames, qint64 totalFrames);

    const ImageDocumentExtractor &m_settings;
    const QString m_path;
    const QString m_fileName;
    std::unique_ptr<ImageSource> m_source;
    // Characters of the kept frame texts plus one per kept frame.
    qint64 m_runningLength = 0;
    std::chrono::steady_clock::time_point m_lastProgress;
    std::optional<TextRecognizer> m_recognizer;
};

ExtractedDocument ImageExtractionRun::run()
{
    const CancellationToken token = CancellationToken::current();
    token.throwIfCancelled();
    LocalFileAvailability::requireDownloaded(m_path);
    checkFileSize();
    m_source = ImageSource::open(m_path);
    // Only the header is consulted here, so an oversized image is refused before any pixel is
    // decoded.
    if (!m_source || !ImageSource::isWithinLimits(m_source->frameSize(0)))
        throw invalidImage();

    // In deferring mode, returning with needsDeepOCR set and no checkpoint leaves the recognition
    // to the background queue.
    if (!m_settings.m_performOCR)
        return ExtractedDocument {
            .text = QString(),
            .parserVersion = QString::fromLatin1(ImageDocumentExtractor::parserVersionTag),
            .diagnostics = {QStringLiteral("Image text awaiting background OCR")},
            .needsDeepOCR = true,
            .ocrCheckpoint = std::nullopt,
            .pageMap = std::nullopt,
        };

    const qint64 frameCount = m_source->frameCount();
    // Cancellation is rethrown before the general handler can swallow it.
    try {
        OCRPageCheckpoints::pruneObsoleteRevisions({m_path}, m_settings.m_checkpointRoot);
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
        // Stale folders only cost disk space until the next pruning; they must not cost
        // this image its text.
    }
    token.throwIfCancelled();
    // Images are always recognised at the accurate level.
    const OCRPageCheckpoint checkpoint = OCRPageCheckpoints::make(m_path, m_settings.m_checkpointRoot, true);

    QStringList notes {QStringLiteral("Image OCR (accurate)")};
    QList<IndexedPageText> frames;
    // Starting the clock here measures the first throttled report from the start of recognition.
    m_lastProgress = std::chrono::steady_clock::now();
    if (m_settings.m_onProgress)
        m_settings.m_onProgress(OCRProgress {m_fileName, 0, frameCount});

    for (int index = 0; index < frameCount; ++index) {
        token.throwIfCancelled();
        if (m_settings.m_shouldDefer && m_settings.m_shouldDefer())
            throw OCRWorkDeferred();
        // Checked before any work on the frame, so once the budget is spent the remaining frames
        // are neither recognised nor recorded.
        if (m_runningLength >= textLimit) {
            notes.append(QStringLiteral("Truncated: extracted text limit reached"));
            break;
        }
        QString text;
        // A frame saved by an earlier, interrupted run is reused instead of being recognised
        // again.
        if (std::optional<QString> saved = OCRPageCheckpoints::text(checkpoint, index)) {
            text = std::move(*saved);
        } else {
            text = recognizeFrame(index);
            // Saved even when empty, so a frame without readable text is never recognised
            // twice.
            OCRPageCheckpoints::save(checkpoint, text, index, m_path);
        }
        // If a frame is cut to the remaining budget, running becomes textLimit - running + running
        // + 1 = textLimit + 1. The next iteration then stops with the truncation note. complete is
        // false only for such a cut frame.
        const CharacterPrefix kept = CharacterPrefix::of(text, textLimit - m_runningLength);
        IndexedPageText record {
            .page = index,
            .totalPages = frameCount,
            .text = text.left(kept.units),
            .complete = kept.units == text.size(),
        };
        m_runningLength += kept.characters + 1;
        frames.append(record);
        if (m_settings.m_onPage)
            m_settings.m_onPage(record);
        // Reports at most every 250 ms. The last frame is always reported, so the final report
        // says frameCount of frameCount.
        if (std::chrono::steady_clock::now() - m_lastProgress >= progressInterval || index == frameCount - 1)
            reportProgress(index + 1, frameCount);
    }

    AssembledPageText assembled = DocumentPageMap::assemble(frames, frameCount, QString());
    // The assembled text is capped once more, adding the truncation note, if any, to the
    // diagnostics.
    TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(std::move(assembled.text), notes);
    return ExtractedDocument {
        .text = std::move(capped.text),
        .parserVersion = QString::fromLatin1(ImageDocumentExtractor::parserVersionTag),
        .diagnostics = std::move(capped.diagnostics),
        .needsDeepOCR = false,
        .ocrCheckpoint = checkpoint,
        .pageMap = std::move(assembled.pageMap),
    };
}

// Anything but a regular file (a FIFO, a device) could block or never end once opened,
// so it is refused from its status alone.
void ImageExtractionRun::checkFileSize() const
{
    // stat looks only at the status, so a FIFO or device is never opened.
    struct stat status {};
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    if (!S_ISREG(status.st_mode))
        throw invalidImage();
    if (status.st_size == 0)
        throw ExtractionError(QStringLiteral("Image file is empty"));
    if (status.st_size > ImageDocumentExtractor::maximumFileSize)
        throw ExtractionError(QStringLiteral("Image exceeds the 100 MB OCR limit"));
}

// The decoded frame lives only inside this call, so a many-frame image holds one frame at
// a time.
QString ImageExtractionRun::recognizeFrame(int frame)
{
    // Only the first frame's header was checked on opening; a later frame of a TIFF may
    // declare any size, and is refused before its pixels are read.
    if (!ImageSource::isWithinLimits(m_source->frameSize(frame)))
        throw invalidImage();
    // Decoded and scaled to at most 2,500 pixels on its longest side, so recognition works on a
    // bounded picture.
    const std::shared_ptr<const QImage> paper = m_source->thumbnail(frame, ImageDocumentExtractor::longestRecognizedSide);
    if (!paper)
        throw ExtractionError(QStringLiteral("Could not decode image frame"));
    QString text;
    // A supplied recogniser replaces Tesseract entirely, and the built-in one is then never
    // created.
    if (m_settings.m_recognizeFrame) {
        text = m_settings.m_recognizeFrame(*paper);
    } else {
        // Built on the first frame that needs recognition and reused for later ones. An image
        // whose frames are all checkpointed never builds it.
        if (!m_recognizer)
            m_recognizer.emplace(true);
        text = m_recognizer->recognize(*paper);
    }
    // Throwing here, before returning, keeps the text of a cancelled recognition from being saved
    // as a checkpoint.
    CancellationToken::current().throwIfCancelled();
    return text;
}

void ImageExtractionRun::reportProgress(qint64 completedFrames, qint64 totalFrames)
{
    if (m_settings.m_onProgress)
        m_settings.m_onProgress(OCRProgress {m_fileName, completedFrames, totalFrames});
    // Resetting the time makes the next report wait a full interval.
    m_lastProgress = std::chrono::steady_clock::now();
}

ImageDocumentExtractor::ImageDocumentExtractor(bool performOCR, QString checkpointRoot, DeferralTest shouldDefer,
                                               ProgressHandler onProgress, PageHandler onPage,
                                               FrameRecognizer recognizeFrame)
    : m_performOCR(performOCR)
    , m_checkpointRoot(std::move(checkpointRoot))
    , m_shouldDefer(std::move(shouldDefer))
    , m_onProgress(std::move(onProgress))
    , m_onPage(std::move(onPage))
    , m_recognizeFrame(std::move(recognizeFrame))
{
}

const QSet<QString> &ImageDocumentExtractor::extensions()
{
    return imageFileExtensions();
}

QSet<QString> ImageDocumentExtractor::supportedExtensions() const
{
    return extensions();
}

QString ImageDocumentExtractor::parserVersion() const
{
    return QString::fromLatin1(parserVersionTag);
}

ExtractedDocument ImageDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    // The checkpoint lock and the recogniser watch the thread's current token.
    const CancellationTokenScope scope(token);
    // All per-call state lives in the run object, so this const extractor keeps nothing between
    // calls.
    return ImageExtractionRun(*this, path).run();
}
