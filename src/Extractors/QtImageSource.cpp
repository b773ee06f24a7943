#include "Extractors/QtImageSource.h"

#include "Extractors/FlattenedImage.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Qt counts its allocation limit in whole mebibytes; the largest frame accepted at four
// bytes a pixel must fit, and nothing larger may be allocated by a decoder that trusts a
// lying header more than we do.
constexpr int allocationLimitMegabytes
    = int((ImageSource::maximumPixelCount * 4 + (1 << 20) - 1) / (1 << 20));

bool isReadFormat(const QByteArray &format)
{
    return format == "jpeg" || format == "png" || format == "tiff";
}

}

QtImageSource::QtImageSource(std::unique_ptr<QFile> file)
    : m_file(std::move(file))
{
    m_reader.setDecideFormatFromContent(true);
    m_reader.setDevice(m_file.get());
    m_reader.setAllocationLimit(allocationLimitMegabytes);
    m_reader.setAutoTransform(true);
}

QtImageSource::~QtImageSource() = default;

std::unique_ptr<QtImageSource> QtImageSource::open(std::unique_ptr<QFile> file)
{
    std::unique_ptr<QtImageSource> source(new QtImageSource(std::move(file)));
    if (!isReadFormat(source->m_reader.format()))
        return nullptr;
    // Counted before anything else is read: Qt's TIFF reader answers 1 once it has read a
    // frame's header. Readers of single images answer 0 or 1 alike.
    source->m_frameCount = std::max(1, source->m_reader.imageCount());
    if (!source->m_reader.size().isValid())
        return nullptr;
    return source;
}

int QtImageSource::frameCount()
{
    return m_frameCount;
}

bool QtImageSource::moveTo(int frame)
{
    if (m_reader.currentImageNumber() == frame || (frame == 0 && m_reader.currentImageNumber() < 0))
        return true;
    return m_reader.jumpToImage(frame) && m_reader.currentImageNumber() == frame;
}

std::optional<QSize> QtImageSource::frameSize(int frame)
{
    if (!moveTo(frame))
        return std::nullopt;
    const QSize size = m_reader.size();
    if (!size.isValid())
        return std::nullopt;
    return size;
}

std::shared_ptr<const QImage> QtImageSource::thumbnail(int frame, int longestSide)
{
    const std::optional<QSize> size = frameSize(frame);
    if (!isWithinLimits(size))
        return nullptr;
    // The JPEG reader decodes straight to the smaller size; the others scale after
    // decoding. Orientation is applied after scaling, which keeps the longest side.
    const bool shrink = std::max(size->width(), size->height()) > longestSide;
    const QSize target = shrink ? size->scaled(longestSide, longestSide, Qt::KeepAspectRatio) : QSize();
    m_reader.setScaledSize(target);
    QImage image = m_reader.read();
    m_reader.setScaledSize(QSize());
    if (image.isNull())
        return nullptr;
    if (shrink) {
        const double factor = double(target.width()) / size->width();
        image.setDotsPerMeterX(std::max(1, int(std::lround(image.dotsPerMeterX() * factor))));
        image.setDotsPerMeterY(std::max(1, int(std::lround(image.dotsPerMeterY() * factor))));
    }
    return std::make_shared<const QImage>(flattenedOntoWhite(image));
}
