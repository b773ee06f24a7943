#pragma once

#include <QString>

#include <memory>

// The page dictionaries of a PDF file, which Poppler does not expose, read by libqpdf in a
// module of their own: most PDFs never need them, and only those that do load libqpdf.
class PDFPageDictionaries {
public:
    // The module's entry point: the file read, or nothing when libqpdf cannot read it even
    // with its repairs.
    using Opener = PDFPageDictionaries *(*)(const QString &path);
    static constexpr const char *openerSymbol = "maroviOpenPDFPageDictionaries";

    // Nothing when libqpdf cannot read the file even with its repairs. Throws
    // ExtractionError when the module cannot be loaded.
    static std::unique_ptr<PDFPageDictionaries> open(const QString &path);

    virtual ~PDFPageDictionaries() = default;

    // The number of entries of the page's own /Resources /XObject dictionary; 0 when the
    // page, either dictionary or the file's structure is missing or damaged.
    virtual int externalObjectCount(int pageIndex) const = 0;

protected:
    PDFPageDictionaries() = default;
    PDFPageDictionaries(const PDFPageDictionaries &) = delete;
    PDFPageDictionaries &operator=(const PDFPageDictionaries &) = delete;
};
