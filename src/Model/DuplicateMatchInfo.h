#pragma once

#include "Model/DuplicateGroupKey.h"

// A result's group of identical copies. The store hands it out only when there are at
// least two copies.
struct DuplicateMatchInfo {
    DuplicateGroupKey key;
    // Indexed locations whose current digest row carries the key.
    qint64 copyCount = 0;

    friend bool operator==(const DuplicateMatchInfo &, const DuplicateMatchInfo &) = default;
};
