// The text recognition module's entry point (see ExtractorModule).
#include "Extractors/TesseractTextRecognizer.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT TextRecognitionEngine *maroviCreateTextRecognitionEngine(bool accurate,
                                                                                 const QString &languages)
{
    // release() hands ownership to the caller; an empty result from create becomes a null pointer.
    return TesseractTextRecognizer::create(accurate, languages).release();
}

// Fails the build if this function's signature drifts from the Factory type the loader uses.
static_assert(std::is_same_v<decltype(&maroviCreateTextRecognitionEngine), TextRecognitionEngine::Factory>);
