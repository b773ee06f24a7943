#pragma once

#include "Model/EnumText.h"

#include <QSet>
#include <QString>

#include <array>

// The kinds of files a person switches on or off for indexing, by group rather than by
// single extension. Stored by their texts ("documents", "plainText", ...); documents are
// always indexed.
enum class FileTypeGroup {
    documents,
    plainText,
    sourceCode,
    spreadsheet,
    presentation,
    rtfHtml,
    email,
    images,
};

// In the order the settings page lists them.
inline constexpr std::array<FileTypeGroup, 8> allFileTypeGroups {
    FileTypeGroup::documents,   FileTypeGroup::plainText,    FileTypeGroup::sourceCode, FileTypeGroup::spreadsheet,
    FileTypeGroup::presentation, FileTypeGroup::rtfHtml,     FileTypeGroup::email,      FileTypeGroup::images,
};

QString toString(FileTypeGroup group);
template<>
std::optional<FileTypeGroup> fromString<FileTypeGroup>(QStringView text);

// The switch's label on the settings page.
QString title(FileTypeGroup group);
// Lower-case extensions without the dot; the images group is the image extractor's set.
const QSet<QString> &extensions(FileTypeGroup group);
// The line under the switch: the extensions in ascending order joined by ", ", except for
// e-mail files, which are described in words.
QString subtitle(FileTypeGroup group);
