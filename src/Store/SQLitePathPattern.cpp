/*
 * Builds GLOB patterns that match stored paths at or under a folder exactly: special characters
 * become one-character classes and a trailing star matches the rest.
 */
#include "Store/SQLitePathPattern.h"

namespace SQLitePathPattern {

QString folderPrefix(QStringView folder)
{
    // The root already ends in "/", so appending another would give "//".
    if (folder == u"/")
        return QStringLiteral("/");
    return folder.toString() + u'/';
}

QString escaped(QStringView text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar character : text) {
        if (character == u'*' || character == u'?' || character == u'[') {
            result.append(u'[');
            result.append(character);
            result.append(u']');
        } else {
            result.append(character);
        }
    }
    return result;
}

QString startingWith(QStringView prefix)
{
    return escaped(prefix) + u'*';
}

QString below(QStringView folder)
{
    return startingWith(folderPrefix(folder));
}

}
