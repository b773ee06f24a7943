// The images module's entry point (see ExtractorModule).
#include "Extractors/QtImageSource.h"

#include <QFile>

#include <type_traits>

extern "C" Q_DECL_EXPORT ImageSource *maroviOpenImage(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return QtImageSource::open(std::move(file)).release();
}

static_assert(std::is_same_v<decltype(&maroviOpenImage), ImageSource::Opener>);
