#pragma once

#include "Model/EnumText.h"

#include <QString>

#include <array>

// How a location is indexed: a folder the person chose, or the whole computer.
enum class IndexingMode {
    folder,
    entireMac,
};

inline constexpr std::array<IndexingMode, 2> allIndexingModes {IndexingMode::folder, IndexingMode::entireMac};

QString toString(IndexingMode mode);
template<>
std::optional<IndexingMode> fromString<IndexingMode>(QStringView text);
