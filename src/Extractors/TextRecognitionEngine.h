#pragma once

#include <QString>

#include <functional>
#include <optional>

class QImage;
struct GreyImage;

// Printed text recognition as the text recognition module provides it (Tesseract, see
// TextRecognizer for the extractors' side). One engine holds one loaded language model and
// recognises one image at a time.
class TextRecognitionEngine {
public:
    // Asked between words; true ends recognition of the image early.
    using CancellationTest = std::function<bool()>;
    // The module's entry point: a new engine at the accurate (word lists on) or fast level,
    // or nothing when the engine or the languages' data cannot be loaded.
    using Factory = TextRecognitionEngine *(*)(bool accurate, const QString &languages);
    static constexpr const char *factorySymbol = "maroviCreateTextRecognitionEngine";

    virtual ~TextRecognitionEngine() = default;

    // The recognised lines, top to bottom, joined with "\n" (empty lines left out); the
    // image's dots per meter tell the resolution. Nothing when the engine fails.
    virtual std::optional<QString> recognize(const QImage &image, const CancellationTest &isCancelled) = 0;
    // The same for a grey picture, whose dots per inch tell the resolution.
    virtual std::optional<QString> recognize(const GreyImage &image, const CancellationTest &isCancelled) = 0;

protected:
    TextRecognitionEngine() = default;
    TextRecognitionEngine(const TextRecognitionEngine &) = delete;
    TextRecognitionEngine &operator=(const TextRecognitionEngine &) = delete;
};
