#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <variant>

// One attribute as a file's own metadata stores it. Formats disagree on shapes: a PDF
// keeps one author text where an OpenDocument file may list several, and a page count may
// arrive as a number or as the text of an XML element. The rules below turn any shape into
// the one a summary field holds, and a shape they do not expect into nothing.
using FileMetadataValue = std::variant<std::monostate, QString, QStringList, qint64>;

namespace FileMetadataValueRules {

// A text trimmed of white space at both ends; nothing when that leaves it empty, and for
// any other shape.
std::optional<QString> nonEmptyText(const FileMetadataValue &value);
// The first entry of a list that is not blank, trimmed; a single text as nonEmptyText.
std::optional<QString> firstNonEmptyText(const FileMetadataValue &value);
// A list as it is; a single text as a list of one, untrimmed; anything else empty.
QStringList textList(const FileMetadataValue &value);
// A number as it is; a text that is exactly a decimal integer with an optional sign (no
// spaces, no fraction) and fits 64 bits; nothing otherwise.
std::optional<qint64> integer(const FileMetadataValue &value);
// Each entry trimmed, blank ones dropped, and an entry dropped when one equal to it but for
// letter case came before: the first spelling met stays, in the order met.
QStringList orderedUnique(const QStringList &entries);

}
