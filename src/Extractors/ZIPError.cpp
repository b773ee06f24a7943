/*
 * Each factory pairs a Kind with its fixed message; the constructor is private, so every ZIPError
 * comes from one of the three.
 */
#include "Extractors/ZIPError.h"

ZIPError::ZIPError(Kind kind, QString message)
    : MaroviError(std::move(message))
    , m_kind(kind)
{
}

ZIPError ZIPError::invalidArchive()
{
    return ZIPError(Kind::invalidArchive, QStringLiteral("Not a valid ZIP archive"));
}

ZIPError ZIPError::zip64Unsupported()
{
    return ZIPError(Kind::zip64Unsupported, QStringLiteral("ZIP64 archive is not supported by the in-process reader"));
}

ZIPError ZIPError::declaredSizeTooLarge()
{
    return ZIPError(Kind::declaredSizeTooLarge, QStringLiteral("ZIP entry declares an unreasonable uncompressed size"));
}
