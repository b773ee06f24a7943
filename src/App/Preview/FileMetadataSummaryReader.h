#pragma once

#include "App/Preview/FileMetadataItem.h"
#include "App/Preview/FileMetadataSummary.h"
#include "App/Preview/FileResourceValues.h"

#include <QString>

#include <functional>
#include <optional>

// Gathers a file's summary from what the file system keeps about it and what the document
// says about itself. A pure function of the file: blocking, any thread, never fails; a
// missing or unreadable file gives the empty summary, or what could be read.
namespace FileMetadataSummaryReader {

// Where the two kinds of facts come from; tests hand in their own.
struct Sources {
    std::function<std::optional<FileResourceValues>(const QString &path)> resourceValues = FileResourceValues::read;
    std::function<FileMetadataItem(const QString &path)> item = FileMetadataItem::read;
};

FileMetadataSummary read(const QString &path, const Sources &sources = {});

}
