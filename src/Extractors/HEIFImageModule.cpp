// The HEIF module's entry point (see ExtractorModule).
#include "Extractors/HEIFImageSource.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT ImageSource *maroviOpenHEIFImage(const QString &path)
{
    return HEIFImageSource::open(path).release();
}

static_assert(std::is_same_v<decltype(&maroviOpenHEIFImage), ImageSource::Opener>);
