#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

// The in-process reader of Office archives (.docx, .pptx, .xlsx, OpenDocument): it finds
// the end record in the file's last 65,557 bytes, walks the central directory and reads
// only the entries a caller asks for, inflated, each by position in the open file. Memory
// therefore follows the entries asked for, not the file. It never writes anything, knows
// no ZIP64, and refuses any archive whose accepted entries declare more than the limits
// below, before allocating for them, so a hostile archive costs at most the limits plus
// what the walk reads at a time.
//
// No entry comes back longer than its declared uncompressed size: stored data beyond it
// is cut off like a stream that inflates to more.
//
// Deliberately not read: general-purpose flags (encryption, data descriptors), CRC-32,
// versions, times, the central directory's size and the local header's own sizes. An
// encrypted entry is therefore treated like any other: stored bytes come back as they
// are, deflated bytes that do not inflate are left out.
namespace ZIPReader {

// Entry name (the central directory's UTF-8 name, unchanged) to its uncompressed bytes.
// Unordered: callers that read several parts order the names themselves.
using Entries = QHash<QString, QByteArray>;
// Called once per entry whose name is safe, in central-directory order; must not throw.
using NamePredicate = std::function<bool(const QString &name)>;

inline constexpr qint64 maximumArchiveFileSize = 524'288'000;
inline constexpr qint64 maximumEntrySize = 67'108'864;
inline constexpr qint64 maximumCompressionRatio = 100;
inline constexpr qint64 maximumTotalSize = 268'435'456;

// Throws the online-only error, PosixError when the file cannot be read, and ZIPError
// (declaredSizeTooLarge for a file over maximumArchiveFileSize, which is refused before it
// is read). Damage inside the central directory ends the walk with what was gathered; a
// damaged accepted entry (out-of-range header or data, an unknown method, data that does
// not inflate) is left out without an error. A deflated entry whose stream is cut short
// comes back as far as it inflated.
Entries entries(const QString &path, const NamePredicate &accepts);

}
