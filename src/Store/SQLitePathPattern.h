#pragma once

#include <QString>
#include <QStringView>

// GLOB patterns for "at or under a folder" tests on stored paths. Linux paths compare
// byte for byte, so "/home/x/Docs" and "/home/x/docs" are two folders; LIKE folds ASCII
// letter case and would let a filter over-match, or a delete at or under one folder
// remove the other's documents. GLOB compares exactly (and can use the path index).
namespace SQLitePathPattern {

// The prefix that every path below a folder starts with: "/" for "/", otherwise the path
// followed by "/".
QString folderPrefix(QStringView folder);

// Each of GLOB's special characters "*", "?" and "[" as a one-character class, so that
// the text matches only itself.
QString escaped(QStringView text);

// Matches every path that begins with `prefix`: the escaped prefix followed by "*".
QString startingWith(QStringView prefix);

// Matches every path strictly below `folder`.
QString below(QStringView folder);

}
