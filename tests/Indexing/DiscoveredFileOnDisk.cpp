/*
 * Builds the DiscoveredFile a scan would report for a real path: the folder stands for the root,
 * and the size and nanosecond modification time come from OCRFileRevision::read.
 */
#include "DiscoveredFileOnDisk.h"

#include "Model/OCRFileRevision.h"

#include <QFileInfo>
#include <QUrl>

DiscoveredFile discovered(const QString &path)
{
    const OCRFileRevision revision = OCRFileRevision::read(path);
    const QFileInfo info(path);
    DiscoveredFile file;
    file.url = QUrl::fromLocalFile(path);
    file.rootPath = info.path();
    file.fileName = info.fileName();
    file.fileType = info.suffix().toUpper();
    file.size = revision.size;
    // Whole seconds plus nanoseconds as a fraction: 5 s and 250'000'000 ns give 5.25.
    file.modifiedAt = double(revision.modifiedSeconds) + double(revision.modifiedNanoseconds) / 1e9;
    return file;
}
