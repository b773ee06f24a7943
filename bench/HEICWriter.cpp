/*
 * Writes a QImage as a HEVC-coded HEIF file through libheif: the image is converted to 8-bit
 * interleaved RGB, copied into a libheif image plane, encoded into a context and written to disk.
 * Each libheif object is held by a unique_ptr with its release function, so every early return
 * frees what was made so far. Any step reporting an error makes the function return false.
 */
#include "HEICWriter.h"

#include <QFile>
#include <QImage>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

bool writeHEIC(const QString &path, const QImage &image, int quality)
{
    // Three bytes per pixel match the interleaved RGB chroma requested from libheif below.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return false;
    const std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), quality);

    heif_image *rawImage = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code
        != heif_error_Ok)
        return false;
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> heifImage(rawImage, heif_image_release);
    if (heif_image_add_plane(heifImage.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8).code
        != heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(heifImage.get(), heif_channel_interleaved, &stride);
    for (int row = 0; row < rgb.height(); ++row)
        std::memcpy(plane + qsizetype(row) * stride, rgb.constScanLine(row), std::size_t(rgb.width()) * 3);

    if (heif_context_encode_image(context.get(), heifImage.get(), encoder.get(), nullptr, nullptr).code
        != heif_error_Ok)
        return false;
    const QByteArray nativePath = QFile::encodeName(path);
    // encodeName turns the path into the local 8-bit form a C file API expects.
    return heif_context_write_to_file(context.get(), nativePath.constData()).code == heif_error_Ok;
}
