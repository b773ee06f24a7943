/*
 * Opens a PDF through the PDF module's exported opener, owning the returned document.
 */
#include "Extractors/PDFDocument.h"

#include "Extractors/ExtractorModule.h"

std::unique_ptr<PDFDocument> PDFDocument::open(const QString &path)
{
    const auto open = ExtractorModule::pdf.function<Opener>(openerSymbol);
    // A null result stays an empty pointer.
    return std::unique_ptr<PDFDocument>(open(path));
}
