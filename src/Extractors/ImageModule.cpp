// The images module's entry point (see ExtractorModule).
#include "Extractors/QtImageSource.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <type_traits>

extern "C" Q_DECL_EXPORT ImageSource *maroviOpenImage(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return QtImageSource::open(std::move(file)).release();
}

// An image whose format is decided from its content asks every format plugin whether it
// reads it: asking about an empty buffer loads them all.
extern "C" Q_DECL_EXPORT void maroviPrepareImageReading()
{
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    QImageReader reader(&empty);
    reader.setDecideFormatFromContent(true);
    reader.canRead();
}

static_assert(std::is_same_v<decltype(&maroviOpenImage), ImageSource::Opener>);
static_assert(std::is_same_v<decltype(&maroviPrepareImageReading), ImageSource::Preparer>);
