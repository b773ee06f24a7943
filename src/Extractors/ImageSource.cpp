#include "Extractors/ImageSource.h"

#include "Extractors/ExtractorModule.h"

#include <QFile>

namespace {

// HEIF is an ISO base media file, which opens with its "ftyp" box; none of the formats Qt
// reads here can begin so. Only such files make the HEIF module load.
bool isISOBaseMediaFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.sliced(4, 4) == "ftyp";
}

}

std::unique_ptr<ImageSource> ImageSource::open(const QString &path)
{
    const bool heif = isISOBaseMediaFile(path);
    const ExtractorModule &module = heif ? ExtractorModule::heifImages : ExtractorModule::images;
    const auto open = module.function<Opener>(heif ? heifOpenerSymbol : imagesOpenerSymbol);
    return std::unique_ptr<ImageSource>(open(path));
}

void ImageSource::prepare()
{
    ExtractorModule::images.function<Preparer>(imagesPreparerSymbol)();
}
