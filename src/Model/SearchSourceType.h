#pragma once

#include "Model/EnumText.h"

#include <QString>

// Where a result comes from: an indexed file, or a cached message of the retired mail
// feature.
enum class SearchSourceType {
    file,
    email,
};

QString toString(SearchSourceType type);
template<>
std::optional<SearchSourceType> fromString<SearchSourceType>(QStringView text);
