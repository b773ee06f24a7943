#pragma once

#include "Extractors/ImageSource.h"

#include <memory>
#include <vector>

struct heif_context;

// The HEIF module's sources: HEIF files (HEIC photos) through libheif. The frames are the file's top-level images,
// the primary image first and the others in file order, as the system's photo readers
// count them; thumbnails come with the file's rotation, mirroring and cropping applied.
class HEIFImageSource final : public ImageSource {
public:
    // Nothing when the file is no HEIF file libheif supports, libheif cannot read its
    // structure or finds no image in it, or an image declares a side beyond maximumSide.
    static std::unique_ptr<HEIFImageSource> open(const QString &path);
    ~HEIFImageSource() override;

    int frameCount() override;
    std::optional<QSize> frameSize(int frame) override;
    std::shared_ptr<const QImage> thumbnail(int frame, int longestSide) override;

private:
    struct ContextDeleter {
        void operator()(heif_context *context) const;
    };

    HEIFImageSource(std::unique_ptr<heif_context, ContextDeleter> context, std::vector<uint32_t> frames);

    std::unique_ptr<heif_context, ContextDeleter> m_context;
    std::vector<uint32_t> m_frames;
};
