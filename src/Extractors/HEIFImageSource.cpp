/*
 * Wraps a libheif context as an image source. open probes the file's leading bytes, parses the
 * file under a side limit and lists its top-level images with the primary image moved to the
 * front. frameSize reads a frame's dimensions from its handle without decoding. thumbnail decodes
 * one frame to 8-bit interleaved RGB or RGBA, scales it to fit longestSide and flattens any alpha
 * onto white. Every libheif object lives in a unique_ptr whose deleter calls the matching release
 * function, so each early return frees what was acquired.
 */
#include "Extractors/HEIFImageSource.h"

#include "Extractors/FlattenedImage.h"

#include <QFile>
#include <QImage>

#include <libheif/heif.h>

#include <algorithm>

namespace {

struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

struct DecodedImageDeleter {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
using DecodedImage = std::unique_ptr<heif_image, DecodedImageDeleter>;

struct DecodingOptionsDeleter {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// libheif recognises an ISO base media file by its "ftyp" box and brands within the
// first bytes; 12 are the least it will look at.
constexpr qint64 fileTypeProbeBytes = 64;

// A file that cannot be opened or is not a supported HEIF file yields false. open then returns
// null, and no libheif context is allocated.
bool isSupportedHEIF(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(fileTypeProbeBytes);
    // The 12-byte minimum is checked before calling libheif, so a shorter file is refused without
    // probing.
    return head.size() >= 12
        && heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
        == heif_filetype_yes_supported;
}

}

void HEIFImageSource::ContextDeleter::operator()(heif_context *context) const
{
    heif_context_free(context);
}

HEIFImageSource::HEIFImageSource(std::unique_ptr<heif_context, ContextDeleter> context, std::vector<uint32_t> frames)
    : m_context(std::move(context))
    , m_frames(std::move(frames))
{
}

HEIFImageSource::~HEIFImageSource() = default;

std::unique_ptr<HEIFImageSource> HEIFImageSource::open(const QString &path)
{
    if (!isSupportedHEIF(path))
        return nullptr;
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return nullptr;
    // libheif then refuses, while it reads the structure, any image wider or taller than
    // we would ever decode.
    heif_context_set_maximum_image_size_limit(context.get(), maximumSide);
    const QByteArray nativePath = QFile::encodeName(path);
    // Any read error returns null; context is freed by its deleter on the way out.
    if (heif_context_read_from_file(context.get(), nativePath.constData(), nullptr).code != heif_error_Ok)
        return nullptr;
    const int count = heif_context_get_number_of_top_level_images(context.get());
    if (count <= 0)
        return nullptr;
    std::vector<uint32_t> frames(std::size_t(count), 0);
    // The vector is shrunk to the count libheif actually wrote, which may be fewer than the count
    // it reported.
    frames.resize(std::size_t(heif_context_get_list_of_top_level_image_IDs(context.get(), frames.data(), count)));
    if (frames.empty())
        return nullptr;
    heif_item_id primary = 0;
    // Moves only the primary ID to the front and keeps the rest in order: frames {5, 7, 9} with
    // primary 9 become {9, 5, 7}. A missing or unlisted primary leaves the order unchanged.
    if (heif_context_get_primary_image_ID(context.get(), &primary).code == heif_error_Ok) {
        const auto found = std::find(frames.begin(), frames.end(), primary);
        if (found != frames.end())
            std::rotate(frames.begin(), found, found + 1);
    }
    return std::unique_ptr<HEIFImageSource>(new HEIFImageSource(std::move(context), std::move(frames)));
}

int HEIFImageSource::frameCount()
{
    return int(m_frames.size());
}

std::optional<QSize> HEIFImageSource::frameSize(int frame)
{
    // An index outside m_frames yields nullopt before m_frames is indexed.
    if (frame < 0 || std::size_t(frame) >= m_frames.size())
        return std::nullopt;
    heif_image_handle *raw = nullptr;
    if (heif_context_get_image_handle(m_context.get(), m_frames[std::size_t(frame)], &raw).code != heif_error_Ok)
        return std::nullopt;
    const Handle handle(raw);
    return QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
}

std::shared_ptr<const QImage> HEIFImageSource::thumbnail(int frame, int longestSide)
{
    // Decoding is skipped for a frame whose reported size is refused by isWithinLimits.
    if (!isWithinLimits(frameSize(frame)))
        return nullptr;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_image_handle(m_context.get(), m_frames[std::size_t(frame)], &rawHandle).code != heif_error_Ok)
        return nullptr;
    const Handle handle(rawHandle);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, DecodingOptionsDeleter> options(heif_decoding_options_alloc());
    // High-bit-depth images are reduced to 8 bits per channel to match the 8-bit QImage formats
    // the view below assumes.
    options->convert_hdr_to_8bit = 1;
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
            .code
        != heif_error_Ok)
        return nullptr;
    const DecodedImage decoded(rawImage);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    // A row must hold at least width times 3 bytes (RGB) or 4 (RGBA): a 100-pixel-wide RGB frame
    // needs a stride of at least 300.
    if (!pixels || width < 1 || height < 1 || stride < width * (alpha ? 4 : 3))
        return nullptr;
    // A view of libheif's buffer, copied out (by the scaling or explicitly) before the
    // decoded image is released.
    const QImage view(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // A frame of 4000×3000 with longestSide 1024 scales to 1024×768. A frame already within the
    // bound is copied instead, since view points into the decoded buffer.
    const QImage scaled = std::max(width, height) <= longestSide
        ? view.copy()
        : view.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Flattening runs on the scaled copy, so the composite never touches libheif's buffer.
    return std::make_shared<const QImage>(flattenedOntoWhite(scaled));
}
