/*
 * Wraps one Poppler page for indexing. text reads the text layer, mediaBoxSize gives the media box
 * in points, and render draws the page as an 8-bit grey QImage for OCR. hasImageContent asks the
 * owning document's page dictionaries, looked up by this page's index, whether the page draws any
 * XObjects. The page keeps a reference to its document, so the document must outlive it.
 */
#include "Extractors/PDFPage.h"

#include "Extractors/PDFDocument.h"
#include "Extractors/PDFPageDictionaries.h"

#include <QImage>

#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <cstring>

PDFPage::PDFPage(std::unique_ptr<poppler::page> page, int index, const PDFDocument &document)
    : m_page(std::move(page))
    , m_index(index)
    , m_document(document)
{
}

PDFPage::~PDFPage() = default;

QString PDFPage::text() const
{
    // Reading order without the physical layout is what pdftotext gives by default: the
    // columns of a two-column page come one after the other, not interleaved line by line.
    const poppler::ustring text = m_page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout);
    // poppler::ustring holds UTF-16 code units, so its size is a unit count and the data is passed
    // to Qt without converting.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()), qsizetype(text.size()));
}

QSizeF PDFPage::mediaBoxSize() const
{
    const poppler::rectf box = m_page->page_rect(poppler::media_box);
    return {box.width(), box.height()};
}

QImage PDFPage::render(double scale) const
{
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_paper_color(0xffffffff);
    renderer.set_image_format(poppler::image::format_gray8);
    // For example, a scale of 2 draws at 144 dots per inch.
    const double dotsPerInch = 72.0 * scale;
    const poppler::image image = renderer.render_page(m_page.get(), dotsPerInch, dotsPerInch);
    // The row copy below assumes one byte per pixel, so any other format is refused.
    if (!image.is_valid() || image.format() != poppler::image::format_gray8)
        return {};
    // QImage is null when its buffer cannot be allocated, as for a very large render.
    QImage grey(image.width(), image.height(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    // Poppler may pad each row past its width. Each row is therefore copied on its own, width
    // bytes from a bytes_per_row stride.
    const int rowBytes = image.width();
    for (int row = 0; row < image.height(); ++row)
        std::memcpy(grey.scanLine(row), image.const_data() + qsizetype(row) * image.bytes_per_row(), std::size_t(rowBytes));
    // At 144 dots per inch this is 144 / 0.0254 ≈ 5669 dots per meter.
    grey.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    grey.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    return grey;
}

bool PDFPage::hasImageContent() const
{
    const PDFPageDictionaries *dictionaries = m_document.dictionaries();
    // Without dictionaries, or with a count of 0, the page is treated as having no images.
    return dictionaries && dictionaries->externalObjectCount(m_index) > 0;
}
