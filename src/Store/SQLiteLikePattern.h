#pragma once

#include <QString>
#include <QStringView>

// LIKE patterns built from user text, for statements that end in "ESCAPE '\'". SQLite's
// LIKE ignores the case of ASCII letters, which is what searching names wants; paths
// compared at or under a folder use SQLitePathPattern instead.
namespace SQLiteLikePattern {

// Every backslash doubled, then "%" and "_" each preceded by a backslash, so that the
// text matches only itself.
QString escaped(QStringView text);

}
