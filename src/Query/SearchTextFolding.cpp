#include "Query/SearchTextFolding.h"

#include "Query/CaseDiacriticFolding.h"

namespace {

// Marks that typesetting and keyboards substitute for U+0027 and U+0022. Guillemets
// and other language-specific quotation marks are deliberately absent: they are
// different characters, not different glyphs of the same one.
char16_t asciiQuotationMark(char16_t unit)
{
    switch (unit) {
    case u'\u2018': // left single quotation mark
    case u'\u2019': // right single quotation mark
    case u'\u201A': // single low-9 quotation mark
    case u'\u201B': // single high-reversed-9 quotation mark
    case u'\u02BC': // modifier letter apostrophe
    case u'\u2032': // prime
    case u'\uFF07': // fullwidth apostrophe
        return u'\'';
    case u'\u201C': // left double quotation mark
    case u'\u201D': // right double quotation mark
    case u'\u201E': // double low-9 quotation mark
    case u'\u201F': // double high-reversed-9 quotation mark
    case u'\u2033': // double prime
    case u'\uFF02': // fullwidth quotation mark
        return u'"';
    default:
        return unit;
    }
}

}

QString foldSearchText(const QString &text)
{
    QString plain = text;
    for (QChar &unit : plain)
        unit = QChar(asciiQuotationMark(unit.unicode()));
    return foldCaseAndDiacritics(plain);
}
