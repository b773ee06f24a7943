#pragma once

#include <QString>

struct AdaptiveColor;

// One small fact of the preview header: a coloured symbol and a text, such as the pencil
// with the modification date.
struct PreviewMetadataTag {
    QString symbol;
    QString label;
    const AdaptiveColor *color = nullptr;

    friend bool operator==(const PreviewMetadataTag &, const PreviewMetadataTag &) = default;
};
