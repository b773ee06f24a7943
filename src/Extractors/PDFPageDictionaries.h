#pragma once

#include <QString>

#include <memory>

class QPDF;

// The page dictionaries of a PDF file, read with libqpdf, because Poppler does not expose
// them.
class PDFPageDictionaries {
public:
    // Nothing when libqpdf cannot read the file even with its repairs.
    static std::unique_ptr<PDFPageDictionaries> open(const QString &path);
    ~PDFPageDictionaries();
    PDFPageDictionaries(const PDFPageDictionaries &) = delete;
    PDFPageDictionaries &operator=(const PDFPageDictionaries &) = delete;

    // The number of entries of the page's own /Resources /XObject dictionary; 0 when the
    // page, either dictionary or the file's structure is missing or damaged.
    int externalObjectCount(int pageIndex) const;

private:
    explicit PDFPageDictionaries(std::unique_ptr<QPDF> pdf);
    std::unique_ptr<QPDF> m_pdf;
};
