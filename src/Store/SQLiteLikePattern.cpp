/*
 * Escapes user text so that a LIKE pattern ending in ESCAPE '\' matches it literally.
 */
#include "Store/SQLiteLikePattern.h"

namespace SQLiteLikePattern {

QString escaped(QStringView text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar character : text) {
        // Example: "50%_x" becomes "50\%\_x".
        if (character == u'\\' || character == u'%' || character == u'_')
            result.append(u'\\');
        result.append(character);
    }
    return result;
}

}
