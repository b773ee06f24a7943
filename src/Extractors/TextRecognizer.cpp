/*
 * Wraps the engine made by the text recognition module and turns its optional results into thrown
 * errors. The constructor fetches the module's factory and keeps the engine it makes. Both
 * recognize overloads go through one template that is bound to the thread's current cancellation
 * token.
 */
#include "Extractors/TextRecognizer.h"

#include "Extractors/ExtractorModule.h"
#include "Extractors/TextRecognitionEngine.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationToken.h"

namespace {

template<typename Image>
QString recognizedText(TextRecognitionEngine &engine, const Image &image)
{
    const CancellationToken token = CancellationToken::current();
    token.throwIfCancelled();
    const std::optional<QString> text = engine.recognize(image, [&token] { return token.isCancelled(); });
    // Checked after the run as well, so an engine stopped early by cancellation throws
    // CancellationError instead of passing on partial text.
    token.throwIfCancelled();
    if (!text)
        throw ExtractionError(QStringLiteral("Text recognition failed on a page image."));
    return *text;
}

}

TextRecognizer::TextRecognizer(bool accurate, const QString &languages)
{
    const auto create
        = ExtractorModule::textRecognition.function<TextRecognitionEngine::Factory>(TextRecognitionEngine::factorySymbol);
    m_engine.reset(create(accurate, languages));
    if (!m_engine)
        throw ExtractionError(QStringLiteral("Text recognition is unavailable: the Tesseract data for \"%1\" could not "
                                             "be loaded.")
                                  .arg(languages));
}

TextRecognizer::~TextRecognizer() = default;

QString TextRecognizer::recognize(const QImage &image)
{
    return recognizedText(*m_engine, image);
}

QString TextRecognizer::recognize(const GreyImage &image)
{
    return recognizedText(*m_engine, image);
}
