#pragma once

#include <QString>

// One labelled fact of the preview header, such as ("Subject", "Quarterly report").
struct PreviewFileDetailItem {
    QString label;
    QString value;

    friend bool operator==(const PreviewFileDetailItem &, const PreviewFileDetailItem &) = default;
};
