/*
 * Maps each indexing mode to its stored spelling and back.
 */
#include "Model/IndexingMode.h"

QString toString(IndexingMode mode)
{
    switch (mode) {
    case IndexingMode::folder:
        return QStringLiteral("folder");
    case IndexingMode::entireMac:
        return QStringLiteral("entireMac");
    }
    Q_UNREACHABLE();
    return QString();
}

template<>
std::optional<IndexingMode> fromString<IndexingMode>(QStringView text)
{
    if (text == u"folder")
        return IndexingMode::folder;
    if (text == u"entireMac")
        return IndexingMode::entireMac;
    // Any other text, a different letter case included, gives no value.
    return std::nullopt;
}
