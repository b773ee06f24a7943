#pragma once

#include <QString>
#include <QStringView>

// One spelling for every path, so that roots, documents, file events and worker requests
// compare equal however a path was first written. Paths compare byte for byte: Linux file
// systems are case-sensitive and keep Unicode normalisation forms apart, so two spellings
// of a name are two files.
namespace PathCanonicalizer {

// The path made absolute against the current folder, with "." dropped, ".." taking away
// its parent ("/.." is "/") and repeated or trailing separators removed. Lexical only:
// the file system is not asked, so symbolic links stay as written.
QString standardized(QStringView path);

// The absolute path under which the file system knows the item, symbolic links resolved.
// For an item that does not exist (yet), the nearest existing ancestor is resolved and the
// missing components follow it unchanged. One metadata query per level inspected; never
// fails. The result ends in "/" only when it is the root itself.
QString canonicalize(QStringView path);

// Whether `path` is `root` or lies below it. No canonicalisation happens here: callers
// pass canonical paths. A root written with a trailing "/" (other than "/") therefore
// contains what lies below it but not its own unslashed spelling.
bool contains(QStringView path, QStringView root);

}
