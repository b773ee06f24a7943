/*
 * Poppler's implementation of PDFPage. It reads a page's text layer in reading order and its media
 * box, and draws the page into a GreyImage with Poppler's row stride kept. The page owns its
 * poppler::page and must not outlive its document.
 */
#include "Extractors/PopplerPDFPage.h"

#include <QtMath>

#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

PopplerPDFPage::PopplerPDFPage(std::unique_ptr<poppler::page> page, int index)
    : PDFPage(index)
    , m_page(std::move(page))
{
}

PopplerPDFPage::~PopplerPDFPage() = default;

QString PopplerPDFPage::text() const
{
    // Reading order without the physical layout is what pdftotext gives by default: the
    // columns of a two-column page come one after the other, not interleaved line by line.
    const poppler::ustring text = m_page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout);
    // poppler::ustring holds UTF-16 code units, so its size is passed as the unit count.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()), qsizetype(text.size()));
}

QSizeF PopplerPDFPage::mediaBoxSize() const
{
    const poppler::rectf box = m_page->page_rect(poppler::media_box);
    return {box.width(), box.height()};
}

std::optional<GreyImage> PopplerPDFPage::render(double scale) const
{
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_paper_color(0xffffffff);
    renderer.set_image_format(poppler::image::format_gray8);
    const double dotsPerInch = 72.0 * scale;
    const poppler::image image = renderer.render_page(m_page.get(), dotsPerInch, dotsPerInch);
    // An empty render, or a stride shorter than one byte per pixel, would describe pixels that the
    // buffer does not hold, so it gives nothing.
    if (!image.is_valid() || image.format() != poppler::image::format_gray8 || image.width() < 1
        || image.height() < 1 || image.bytes_per_row() < image.width())
        return std::nullopt;
    // Copies the whole buffer, row padding included, with bytesPerLine recording the stride. The
    // dots per inch are rounded: a scale of 4.1667 gives 300.
    return GreyImage {
        .width = image.width(),
        .height = image.height(),
        .bytesPerLine = image.bytes_per_row(),
        .dotsPerInch = qRound(dotsPerInch),
        .pixels = QByteArray(image.const_data(), qsizetype(image.bytes_per_row()) * image.height()),
    };
}
