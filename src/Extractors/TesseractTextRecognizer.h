#pragma once

#include "Extractors/TextRecognitionEngine.h"

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

// The text recognition module's engine: Tesseract's LSTM engine with automatic page
// segmentation. The accurate level keeps Tesseract's word lists on; the fast level loads
// neither the system nor the frequent-word list.
class TesseractTextRecognizer final : public TextRecognitionEngine {
public:
    // Nothing when the engine or the languages' data cannot be loaded.
    static std::unique_ptr<TesseractTextRecognizer> create(bool accurate, const QString &languages);
    ~TesseractTextRecognizer() override;

    std::optional<QString> recognize(const QImage &image, const CancellationTest &isCancelled) override;
    std::optional<QString> recognize(const GreyImage &image, const CancellationTest &isCancelled) override;

private:
    explicit TesseractTextRecognizer(std::unique_ptr<tesseract::TessBaseAPI> engine);
    // One byte a pixel, rows bytesPerLine apart.
    std::optional<QString> recognizeGrey(const uchar *pixels, int width, int height, qsizetype bytesPerLine,
                                         int dotsPerInch, const CancellationTest &isCancelled);

    std::unique_ptr<tesseract::TessBaseAPI> m_engine;
};
