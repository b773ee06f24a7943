/*
 * Keeps at most the first maximumSnippets context lines and cuts each to its first
 * maximumCharacters user-perceived characters, never inside one.
 */
#include "App/AI/AISearchContextSnippets.h"

#include "Query/UserCharacters.h"

#include <algorithm>

namespace AISearchContextSnippets {

QStringList trimmed(const QStringList &context)
{
    QStringList snippets;
    for (const QString &snippet : context.first(std::min(context.size(), maximumSnippets))) {
        // Most snippets are short: no need to find where their characters end.
        if (snippet.size() <= maximumCharacters) {
            snippets.append(snippet);
            continue;
        }
        const std::vector<QStringView> characters = UserCharacters::split(snippet);
        if (qsizetype(characters.size()) <= maximumCharacters) {
            snippets.append(snippet);
            continue;
        }
        const QStringView last = characters[maximumCharacters - 1];
        // The views point into the snippet, so the last kept character's end minus the string's
        // start is the length in code units to keep.
        snippets.append(snippet.first(last.data() + last.size() - snippet.constData()));
    }
    return snippets;
}

}
