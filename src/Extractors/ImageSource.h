#pragma once

#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QImage;

// One image file opened for reading its header and decoding its frames one at a time:
// JPEG, PNG and TIFF through Qt's image readers (the images module), HEIF (HEIC) through
// libheif (the HEIF module). The kind is told by the file's content, never by its name, so
// a file whose extension lies is read as what it is. Nothing is decoded or cached until a
// frame is asked for.
//
// Decoders are bounded: a frame is only decoded when its declared size lies within
// maximumSide and maximumPixelCount, and Qt's readers refuse any single allocation
// beyond what such a frame needs at four bytes a pixel, whatever the file declares.
// Not thread-safe: one thread at a time.
class ImageSource {
public:
    static constexpr int maximumSide = 40'000;
    static constexpr qint64 maximumPixelCount = 100'000'000;

    // A module's entry point: the file opened, or nothing when it is no image of the
    // module's kinds or its header cannot be read.
    using Opener = ImageSource *(*)(const QString &path);
    static constexpr const char *imagesOpenerSymbol = "maroviOpenImage";
    static constexpr const char *heifOpenerSymbol = "maroviOpenHEIFImage";
    using Preparer = void (*)();
    static constexpr const char *imagesPreparerSymbol = "maroviPrepareImageReading";

    // Loads the images module and what reading an image loads on first use (Qt's image
    // format plugins, every one of which is asked about the content), so that a process
    // forked afterwards finds them loaded. Throws as the module's functions do.
    static void prepare();

    // Nothing when the file is no image of a kind read here, or its header cannot be
    // read. Never blocks on anything but the file itself; the caller makes sure it is a
    // regular file. Throws ExtractionError when the module for the file's kind cannot be
    // loaded.
    static std::unique_ptr<ImageSource> open(const QString &path);

    virtual ~ImageSource() = default;

    // At least 1 once the source opened.
    virtual int frameCount() = 0;
    // The pixel size a frame's header declares, before any orientation is applied (so
    // width and height may be swapped against the displayed picture); nothing when the
    // header is unreadable. Decodes no pixel.
    virtual std::optional<QSize> frameSize(int frame) = 0;
    // The frame decoded with its stored orientation applied, scaled down (never up) so
    // that its longest side is at most longestSide pixels, and any transparency laid on
    // white paper; its dots per meter describe the scaled picture. Nothing when the frame
    // cannot be decoded, or its declared size lies beyond the limits above. Shared, so
    // that code without Qt Gui can hold it and hand it on: the module that decoded it also
    // frees it.
    virtual std::shared_ptr<const QImage> thumbnail(int frame, int longestSide) = 0;

    // Whether a frame of this declared size may be decoded at all.
    static bool isWithinLimits(const std::optional<QSize> &size)
    {
        return size && size->width() >= 1 && size->height() >= 1 && size->width() <= maximumSide
            && size->height() <= maximumSide && qint64(size->width()) * size->height() <= maximumPixelCount;
    }

protected:
    ImageSource() = default;
    ImageSource(const ImageSource &) = delete;
    ImageSource &operator=(const ImageSource &) = delete;
};
