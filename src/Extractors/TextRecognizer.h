#pragma once

#include <QString>

#include <memory>

class QImage;
class TextRecognitionEngine;
struct GreyImage;

// Printed text recognised from page images by the text recognition module (Tesseract's
// LSTM engine with automatic page segmentation), loaded when the first recogniser is made.
// The accurate level keeps Tesseract's word lists on (its language correction); the fast
// level loads neither the system nor the frequent-word list.
//
// Loading the language model is the expensive part, so one recogniser serves every page
// of a run. Not thread-safe: one thread at a time.
class TextRecognizer {
public:
    // Throws ExtractionError when the module, the engine or the languages' data cannot be
    // loaded.
    explicit TextRecognizer(bool accurate, const QString &languages = QStringLiteral("eng"));
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer &) = delete;
    TextRecognizer &operator=(const TextRecognizer &) = delete;

    // The recognised lines, top to bottom, joined with "\n" (empty lines left out). The
    // image's dots per meter tell the engine the resolution. Recognition watches the
    // thread's current cancellation token and throws CancellationError once it is set;
    // throws ExtractionError when the engine fails.
    QString recognize(const QImage &image);
    // The same for a grey picture, whose dots per inch tell the resolution.
    QString recognize(const GreyImage &image);

private:
    std::unique_ptr<TextRecognitionEngine> m_engine;
};
