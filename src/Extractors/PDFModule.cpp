// The PDF module's entry point (see ExtractorModule).
#include "Extractors/PopplerPDFDocument.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT PDFDocument *maroviOpenPDFDocument(const QString &path)
{
    return PopplerPDFDocument::open(path).release();
}

static_assert(std::is_same_v<decltype(&maroviOpenPDFDocument), PDFDocument::Opener>);
