#pragma once

#include <QStringView>

#include <optional>

// Stored enumeration texts are identifiers, not words: each enumeration specialises this
// to match its texts exactly and case-sensitively, and to give no case for anything else.
// Its counterpart is an overload of toString(Enum) beside the enumeration.
template<typename Enum>
std::optional<Enum> fromString(QStringView text);
