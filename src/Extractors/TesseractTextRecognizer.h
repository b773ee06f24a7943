#pragma once

#include <QString>

#include <memory>

class QImage;
namespace tesseract {
class TessBaseAPI;
}

// Printed text recognised from page images by Tesseract's LSTM engine with automatic page
// segmentation. The accurate level keeps Tesseract's word lists on (its language
// correction); the fast level loads neither the system nor the frequent-word list.
//
// Loading the language model is the expensive part, so one recogniser serves every page
// of a run. Not thread-safe: one thread at a time.
class TesseractTextRecognizer {
public:
    // Throws ExtractionError when the engine or its English data cannot be loaded.
    explicit TesseractTextRecognizer(bool accurate, const QString &languages = QStringLiteral("eng"));
    ~TesseractTextRecognizer();
    TesseractTextRecognizer(const TesseractTextRecognizer &) = delete;
    TesseractTextRecognizer &operator=(const TesseractTextRecognizer &) = delete;

    // The recognised lines, top to bottom, joined with "\n" (empty lines left out). The
    // image's dots per meter tell the engine the resolution. Recognition watches the
    // thread's current cancellation token and throws CancellationError once it is set;
    // throws ExtractionError when the engine fails.
    QString recognize(const QImage &image);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_engine;
};
