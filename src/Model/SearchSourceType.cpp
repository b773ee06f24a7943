/*
 * Converts between SearchSourceType and its lowercase names "file" and "email", in both
 * directions.
 */
#include "Model/SearchSourceType.h"

QString toString(SearchSourceType type)
{
    switch (type) {
    case SearchSourceType::file:
        return QStringLiteral("file");
    case SearchSourceType::email:
        return QStringLiteral("email");
    }
    Q_UNREACHABLE();
    return QString();
}

// Matching is exact and case-sensitive: "Email" or " file" gives nothing.
template<>
std::optional<SearchSourceType> fromString<SearchSourceType>(QStringView text)
{
    if (text == u"file")
        return SearchSourceType::file;
    if (text == u"email")
        return SearchSourceType::email;
    return std::nullopt;
}
