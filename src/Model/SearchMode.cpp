/*
 * Converts SearchMode to and from its stored text, one fixed lower-case word per mode.
 */
#include "Model/SearchMode.h"

QString toString(SearchMode mode)
{
    switch (mode) {
    case SearchMode::boolean:
        return QStringLiteral("boolean");
    case SearchMode::ai:
        return QStringLiteral("ai");
    }
    Q_UNREACHABLE();
    return QString();
}

template<>
std::optional<SearchMode> fromString<SearchMode>(QStringView text)
{
    if (text == u"boolean")
        return SearchMode::boolean;
    if (text == u"ai")
        return SearchMode::ai;
    // Any other text, whatever its case, gives no mode.
    return std::nullopt;
}
