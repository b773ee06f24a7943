#pragma once

#include "Extractors/PDFDocument.h"

#include <QByteArray>

namespace poppler {
class document;
}

// The PDF module's documents, read by Poppler.
class PopplerPDFDocument final : public PDFDocument {
public:
    // Nothing when the file is no PDF Poppler can read.
    static std::unique_ptr<PopplerPDFDocument> open(const QString &path);
    ~PopplerPDFDocument() override;

    bool isLocked() const override;
    int pageCount() const override;
    std::unique_ptr<PDFPage> page(int index) const override;

private:
    PopplerPDFDocument(QByteArray contents, std::unique_ptr<poppler::document> document);

    // The file's bytes when Poppler reads them from memory; declared before the document,
    // which reads from them, so they outlive it.
    QByteArray m_contents;
    std::unique_ptr<poppler::document> m_document;
};
