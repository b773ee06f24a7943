#pragma once

#include "Model/EnumText.h"

#include <QString>

#include <array>

// How a query is read: the query language, or a natural-language request.
enum class SearchMode {
    boolean,
    ai,
};

inline constexpr std::array<SearchMode, 2> allSearchModes {SearchMode::boolean, SearchMode::ai};

QString toString(SearchMode mode);
template<>
std::optional<SearchMode> fromString<SearchMode>(QStringView text);
