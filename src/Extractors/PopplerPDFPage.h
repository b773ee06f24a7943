#pragma once

#include "Extractors/PDFPage.h"

#include <memory>

namespace poppler {
class page;
}

// A page of a PopplerPDFDocument; it must not outlive its document.
class PopplerPDFPage final : public PDFPage {
public:
    PopplerPDFPage(std::unique_ptr<poppler::page> page, int index);
    ~PopplerPDFPage() override;

    QString text() const override;
    QSizeF mediaBoxSize() const override;
    std::optional<GreyImage> render(double scale) const override;

private:
    std::unique_ptr<poppler::page> m_page;
};
