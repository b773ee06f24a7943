// The PDF dictionaries module's entry point (see ExtractorModule).
#include "Extractors/QPDFPageDictionaries.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT PDFPageDictionaries *maroviOpenPDFPageDictionaries(const QString &path)
{
    return QPDFPageDictionaries::open(path).release();
}

static_assert(std::is_same_v<decltype(&maroviOpenPDFPageDictionaries), PDFPageDictionaries::Opener>);
