#pragma once

#include <QString>

#include <memory>

namespace poppler {
class document;
}
class PDFPage;
class PDFPageDictionaries;

// One PDF file opened for extraction: Poppler reads its pages and text, and libqpdf, only
// when a page asks for it, its page dictionaries. Used by one thread at a time.
class PDFDocument {
public:
    // Nothing when the file is no PDF Poppler can read. An encrypted file that needs a
    // password opens, locked.
    static std::unique_ptr<PDFDocument> open(const QString &path);
    ~PDFDocument();
    PDFDocument(const PDFDocument &) = delete;
    PDFDocument &operator=(const PDFDocument &) = delete;

    bool isLocked() const;
    int pageCount() const;
    // Nothing when the page cannot be had, as in a page tree that promises more pages than
    // it holds.
    std::unique_ptr<PDFPage> page(int index) const;

private:
    friend class PDFPage;
    PDFDocument(QString path, std::unique_ptr<poppler::document> document);
    PDFPageDictionaries *dictionaries() const;

    QString m_path;
    std::unique_ptr<poppler::document> m_document;
    mutable std::unique_ptr<PDFPageDictionaries> m_dictionaries;
    mutable bool m_dictionariesOpened = false;
};
