#pragma once

#include "Extractors/PDFPageDictionaries.h"

class QPDF;

// The PDF dictionaries module's reader: libqpdf.
class QPDFPageDictionaries final : public PDFPageDictionaries {
public:
    // Nothing when libqpdf cannot read the file even with its repairs.
    static std::unique_ptr<QPDFPageDictionaries> open(const QString &path);
    ~QPDFPageDictionaries() override;

    int externalObjectCount(int pageIndex) const override;

private:
    explicit QPDFPageDictionaries(std::unique_ptr<QPDF> pdf);
    std::unique_ptr<QPDF> m_pdf;
};
