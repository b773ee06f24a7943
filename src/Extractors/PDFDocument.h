#pragma once

#include <QString>

#include <memory>

class PDFPage;

// One PDF file opened for extraction by the PDF module, where Poppler reads its pages and
// text. Used by one thread at a time.
class PDFDocument {
public:
    // The module's entry point: the file opened, or nothing when it is no PDF Poppler can
    // read.
    using Opener = PDFDocument *(*)(const QString &path);
    static constexpr const char *openerSymbol = "maroviOpenPDFDocument";

    // Nothing when the file is no PDF Poppler can read. An encrypted file that needs a
    // password opens, locked. Throws ExtractionError when the PDF module cannot be loaded.
    static std::unique_ptr<PDFDocument> open(const QString &path);

    virtual ~PDFDocument() = default;

    virtual bool isLocked() const = 0;
    virtual int pageCount() const = 0;
    // Nothing when the page cannot be had, as in a page tree that promises more pages than
    // it holds.
    virtual std::unique_ptr<PDFPage> page(int index) const = 0;

protected:
    PDFDocument() = default;
    PDFDocument(const PDFDocument &) = delete;
    PDFDocument &operator=(const PDFDocument &) = delete;
};
