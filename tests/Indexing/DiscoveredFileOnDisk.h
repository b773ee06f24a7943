#pragma once

#include "Model/DiscoveredFile.h"

#include <QString>

// The file at path as the scanner describes it, its folder standing for its root: its size
// and its modification date with nanoseconds.
DiscoveredFile discovered(const QString &path);
