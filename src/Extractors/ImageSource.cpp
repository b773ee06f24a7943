#include "Extractors/ImageSource.h"

#include "Extractors/HEIFImageSource.h"
#include "Extractors/QtImageSource.h"

#include <QFile>

#include <libheif/heif.h>

namespace {

// libheif recognises an ISO base media file by its "ftyp" box and brands within the
// first bytes; 12 are the least it will look at.
constexpr qint64 fileTypeProbeBytes = 64;

bool isHEIF(QFile &file)
{
    const QByteArray head = file.peek(fileTypeProbeBytes);
    return head.size() >= 12
        && heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
        == heif_filetype_yes_supported;
}

}

std::unique_ptr<ImageSource> ImageSource::open(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    if (isHEIF(*file)) {
        file.reset();
        return HEIFImageSource::open(path);
    }
    return QtImageSource::open(std::move(file));
}

bool ImageSource::isWithinLimits(const std::optional<QSize> &size)
{
    return size && size->width() >= 1 && size->height() >= 1 && size->width() <= maximumSide
        && size->height() <= maximumSide && qint64(size->width()) * size->height() <= maximumPixelCount;
}
