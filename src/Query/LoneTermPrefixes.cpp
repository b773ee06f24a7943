/*
 * Copies an FTS5 expression through unchanged, reading each string or bareword whole, except that
 * it drops the star after one whose text PrefixStems::prefixTerm makes a term that beginsOthers
 * says no other term extends. Operators, and stars that stay, pass through as ordinary characters.
 */
#include "Query/LoneTermPrefixes.h"

#include "Query/PrefixStems.h"

namespace {

// The characters of an FTS5 bareword, as its expression parser reads them.
bool isBarewordCharacter(QChar character)
{
    const char16_t unit = character.unicode();
    return unit >= 0x80 || unit == 0x1A || unit == u'_' || (unit >= u'0' && unit <= u'9')
        || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

bool isSpace(QChar character)
{
    return character == u' ' || character == u'\t' || character == u'\n' || character == u'\r';
}

}

namespace LoneTermPrefixes {

QString rewritten(const QString &expression, const std::function<bool(const QByteArray &term)> &beginsOthers)
{
    QString out;
    out.reserve(expression.size());
    const qsizetype length = expression.size();
    qsizetype at = 0;
    while (at < length) {
        const qsizetype start = at;
        QString text;
        // `text` gets the string's content with doubled quotes undone, while `out` gets the string
        // as written.
        if (expression[at] == u'"') {
            // A string ends at a quote that does not double another.
            ++at;
            while (at < length) {
                if (expression[at] == u'"') {
                    if (at + 1 < length && expression[at + 1] == u'"') {
                        text += u'"';
                        at += 2;
                        continue;
                    }
                    break;
                }
                text += expression[at++];
            }
            // An unterminated string is copied as it stands, and nothing after it is rewritten.
            if (at >= length) {
                out += expression.sliced(start);
                break;
            }
            ++at;
        } else if (isBarewordCharacter(expression[at])) {
            while (at < length && isBarewordCharacter(expression[at]))
                ++at;
            text = expression.sliced(start, at - start);
        } else {
            out += expression[at++];
            continue;
        }
        out += expression.sliced(start, at - start);
        // Spaces may stand between a phrase and its star. Without a star, the loop resumes right
        // after the phrase and copies those spaces as ordinary characters.
        qsizetype star = at;
        while (star < length && isSpace(expression[star]))
            ++star;
        if (star >= length || expression[star] != u'*')
            continue;
        const std::optional<QByteArray> term = PrefixStems::prefixTerm(text);
        // A space where the star was keeps a bareword from running into what follows.
        if (term && !beginsOthers(*term)) {
            out += u' ';
            // Resuming past the star drops the spaces before it too, so only this one space is
            // left.
            at = star + 1;
        }
    }
    return out;
}

}
