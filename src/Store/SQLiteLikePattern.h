#pragma once

#include <QString>
#include <QStringView>

// LIKE patterns built from paths, for statements that end in "ESCAPE '\'". SQLite's LIKE
// ignores the case of ASCII letters, so these patterns also match paths that differ from
// the given one only in ASCII letter case; statements that must be exact pair them with
// "path = ?".
namespace SQLiteLikePattern {

// Every backslash doubled, then "%" and "_" each preceded by a backslash, so that the
// text matches only itself.
QString escaped(QStringView text);

// The prefix that every path below a folder starts with: "/" for "/", otherwise the path
// followed by "/".
QString folderPrefix(QStringView folder);

// Matches every path strictly below `folder`, "/" included: the escaped folder prefix
// followed by "%".
QString below(QStringView folder);

}
