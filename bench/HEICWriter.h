#pragma once

#include <QString>

class QImage;

// Writes an image as a HEIC file (HEVC through libheif's x265 encoder) at the given
// lossy quality, 0 to 100. Returns false when no encoder is available or the file cannot
// be written.
bool writeHEIC(const QString &path, const QImage &image, int quality);
