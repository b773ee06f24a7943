/*
 * Returns the lower-case image extensions from one set built on first use and shared afterwards.
 */
#include "Model/ImageFileExtensions.h"

const QSet<QString> &imageFileExtensions()
{
    static const QSet<QString> extensions {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("heic"),
    };
    return extensions;
}
