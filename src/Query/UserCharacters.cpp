/*
 * Counts, splits and classifies text by grapheme cluster. Text whose every UTF-16 unit stands
 * alone takes a fast path; all other text goes through GraphemeClusters::split.
 */
#include "Query/UserCharacters.h"

#include "Query/GraphemeClusters.h"

#include <QChar>
#include <QStringList>

namespace UserCharacters {

char32_t firstCodePoint(QStringView character)
{
    if (character.isEmpty())
        return 0;
    const QChar first = character.front();
    // A high surrogate with no low surrogate after it is returned as the unit itself.
    if (first.isHighSurrogate() && character.size() > 1 && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, character[1]);
    return first.unicode();
}

bool hasOneUnitPerCharacter(QStringView text)
{
    char16_t previous = 0;
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        // Any unit at or above U+0300 leaves the fast path, as do combining marks, surrogates and
        // everything beyond them. So does CR followed by LF, one character of two units.
        if (code >= 0x300 || (previous == u'\r' && code == u'\n'))
            return false;
        previous = code;
    }
    return true;
}

// The query parser's characters, so that ranking and spelling count and compare text
// exactly as positions in a query are counted.
std::vector<QStringView> split(QStringView text)
{
    return GraphemeClusters::split(text);
}

qsizetype count(QStringView text)
{
    if (hasOneUnitPerCharacter(text))
        return text.size();
    return qsizetype(split(text).size());
}

bool isLetter(QStringView character)
{
    return QChar::isLetter(firstCodePoint(character));
}

bool isLetterOrNumber(QStringView character)
{
    return QChar::isLetterOrNumber(firstCodePoint(character));
}

QStringList runs(QStringView text, bool (*belongs)(QStringView character))
{
    QStringList result;
    qsizetype runStart = -1;
    // position counts UTF-16 units, not characters, so sliced cuts the text at the right offsets:
    // runs("ab, c", isLetter) gives "ab" and "c".
    qsizetype position = 0;
    for (const QStringView character : split(text)) {
        if (belongs(character)) {
            if (runStart < 0)
                runStart = position;
        } else if (runStart >= 0) {
            result.append(text.sliced(runStart, position - runStart).toString());
            runStart = -1;
        }
        position += character.size();
    }
    // A run that reaches the end of the text has no separator after it to close it.
    if (runStart >= 0)
        result.append(text.sliced(runStart).toString());
    return result;
}

}
