#include "Extractors/ExtractionWorker.h"

#include "Model/AppPaths.h"
#include "Support/RunningExecutable.h"

#include <QDir>
#include <QFileInfo>

namespace ExtractionWorker {

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString executablePath()
{
    const QDir folder(RunningExecutable::folder());
    const QString extractor = folder.filePath(QStringLiteral("VeltoraExtractor"));
    if (isExecutableFile(extractor) || AppPaths::distribution() != AppPaths::Distribution::development)
        return extractor;
    // A development build may run from a build tree where only the application exists,
    // possibly a few folders above the running program (a test binary, say).
    QDir candidateFolder = folder;
    for (int level = 0; level < 5; ++level) {
        const QString candidate = candidateFolder.filePath(QStringLiteral("Veltora"));
        if (isExecutableFile(candidate))
            return candidate;
        if (!candidateFolder.cdUp())
            break;
    }
    return folder.filePath(QStringLiteral("Veltora"));
}

}
