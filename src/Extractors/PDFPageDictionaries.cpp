/*
 * Resolves the opener in the dictionaries module and takes ownership of what it returns; a null
 * result stays empty.
 */
#include "Extractors/PDFPageDictionaries.h"

#include "Extractors/ExtractorModule.h"

std::unique_ptr<PDFPageDictionaries> PDFPageDictionaries::open(const QString &path)
{
    const auto open = ExtractorModule::pdfDictionaries.function<Opener>(openerSymbol);
    return std::unique_ptr<PDFPageDictionaries>(open(path));
}
