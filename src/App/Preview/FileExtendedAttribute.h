#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The user extended attributes file managers keep beside a file's content: its tags
// ("user.xdg.tags", comma-separated) and the comment a person wrote on it
// ("user.xdg.comment"), both UTF-8.
namespace FileExtendedAttribute {

inline constexpr const char *tags = "user.xdg.tags";
inline constexpr const char *comment = "user.xdg.comment";

// The attribute of the file (symbolic links followed); nothing when the file has none, the
// file system keeps none, or the file cannot be read.
std::optional<QByteArray> read(const QString &path, const char *name);

}
