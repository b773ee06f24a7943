#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What the file itself says about it beside its name, type, size and modification time:
// the facts the result list's Author and Created columns and the preview header show.
// Dates are seconds since 1970. Every field may be missing; the empty summary has none.
struct FileMetadataSummary {
    std::optional<double> createdAt;
    std::optional<double> lastOpenedAt;
    std::optional<QString> author;
    std::optional<QString> title;
    std::optional<QString> subject;
    QStringList keywords;
    // The file's tags, as a file manager shows them.
    QStringList finderTags;
    // The type's description in words, such as "PDF document".
    std::optional<QString> kind;
    // The comment a person wrote on the file in a file manager.
    std::optional<QString> finderComment;
    std::optional<qint64> pageCount;

    static const FileMetadataSummary &empty();

    friend bool operator==(const FileMetadataSummary &, const FileMetadataSummary &) = default;
};
