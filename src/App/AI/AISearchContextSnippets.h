#pragma once

#include <QStringList>

// The lines from the index that tell a model planner about candidate documents. A model
// reads them slowly and trusts them not at all, so it sees only the first few, each cut
// short. Pure; any thread.
namespace AISearchContextSnippets {

inline constexpr qsizetype maximumSnippets = 8;
inline constexpr qsizetype maximumCharacters = 240;

// The first maximumSnippets snippets, each cut to its first maximumCharacters
// user-perceived characters.
QStringList trimmed(const QStringList &context);

}
