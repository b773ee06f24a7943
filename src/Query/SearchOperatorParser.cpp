#include "Query/SearchOperatorParser.h"

#include "Model/TextUtilities.h"
#include "Query/GraphemeClusters.h"
#include "Query/SearchQueryParser.h"
#include "Query/UserCharacters.h"

#include <optional>
#include <vector>

namespace {

using Characters = std::vector<QStringView>;
using SearchOperatorParser::OperatorKind;

bool isSingle(QStringView character, char16_t unit)
{
    return character.size() == 1 && character.front().unicode() == unit;
}

bool isQuotationMark(QStringView character)
{
    return isSingle(character, u'"') || isSingle(character, u'\u201C') || isSingle(character, u'\u201D');
}

char32_t firstCodePoint(QStringView character)
{
    const QChar first = character.front();
    if (first.isHighSurrogate() && character.size() > 1 && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, character[1]);
    return first.unicode();
}

bool isWhiteSpace(QStringView character)
{
    return TextUtilities::isWhitespace(firstCodePoint(character));
}

// Whether an operator may start after this character of the output (white space or
// "("); an empty output is a word start too.
bool startsWord(QStringView lastCharacter)
{
    return isWhiteSpace(lastCharacter) || isSingle(lastCharacter, u'(');
}

struct Match {
    OperatorKind kind;
    size_t next;
};

// Keywords are ASCII, and no other character lower-cases to one of their letters, so an
// ASCII comparison of single-unit characters that ignores case is exact.
std::optional<Match> matchOperator(const Characters &characters, size_t index)
{
    static const std::pair<OperatorKind, QLatin1String> keywords[] = {
        {OperatorKind::from, QLatin1String("from:")},
        {OperatorKind::to, QLatin1String("to:")},
        {OperatorKind::in, QLatin1String("in:")},
    };
    for (const auto &[kind, keyword] : keywords) {
        const size_t length = size_t(keyword.size());
        if (index + length > characters.size())
            continue;
        bool matches = true;
        for (size_t i = 0; i < length && matches; ++i) {
            const QStringView character = characters[index + i];
            matches = character.size() == 1
                && character.compare(QLatin1String(keyword.data() + i, 1), Qt::CaseInsensitive) == 0;
        }
        if (matches)
            return Match{kind, index + length};
    }
    return std::nullopt;
}

// The quoted region from the mark at `index` up to and including the next mark, or to
// the end of the text when none follows. Returns the index after it.
size_t consumeQuotedRegion(const Characters &characters, size_t index, QString &region)
{
    region += characters[index];
    for (++index; index < characters.size(); ++index) {
        region += characters[index];
        if (isQuotationMark(characters[index]))
            return index + 1;
    }
    return index;
}

// An operator's value: a quoted text without its marks (an unclosed one runs to the
// end), or the characters up to white space or a parenthesis, which stay in the text.
size_t consumeOperatorValue(const Characters &characters, size_t index, QString &value)
{
    if (index >= characters.size())
        return index;
    if (isQuotationMark(characters[index])) {
        for (++index; index < characters.size(); ++index) {
            if (isQuotationMark(characters[index]))
                return index + 1;
            value += characters[index];
        }
        return index;
    }
    for (; index < characters.size(); ++index) {
        const QStringView character = characters[index];
        if (isWhiteSpace(character) || isSingle(character, u'(') || isSingle(character, u')'))
            break;
        value += character;
    }
    return index;
}

bool isWordCharacter(QStringView character)
{
    return UserCharacters::isLetterOrNumber(character) || isSingle(character, u'_');
}

}

SearchOperatorParser::ParseResult SearchOperatorParser::parse(const QString &text)
{
    if (SearchQueryParser::exceedsLengthLimit(text))
        return {text, SearchOperatorFilters::empty()};
    const Characters characters = GraphemeClusters::split(text);
    ParseResult result;
    QString output;
    // The last character copied to the output; white space runs shrink to their first.
    QStringView last;
    size_t index = 0;
    while (index < characters.size()) {
        const QStringView character = characters[index];
        if (isQuotationMark(character)) {
            const size_t next = consumeQuotedRegion(characters, index, output);
            last = characters[next - 1];
            index = next;
            continue;
        }
        if (output.isEmpty() || startsWord(last)) {
            if (const std::optional<Match> match = matchOperator(characters, index)) {
                QString value;
                index = consumeOperatorValue(characters, match->next, value);
                value = value.trimmed();
                if (!value.isEmpty()) {
                    QStringList &terms = match->kind == OperatorKind::from ? result.filters.fromTerms
                        : match->kind == OperatorKind::to                  ? result.filters.toTerms
                                                                           : result.filters.pathTerms;
                    terms.append(value);
                }
                continue;
            }
        }
        if (!(isWhiteSpace(character) && !output.isEmpty() && isWhiteSpace(last))) {
            output += character;
            last = character;
        }
        ++index;
    }
    result.query = output.trimmed();
    return result;
}

QString SearchOperatorParser::replacingBareToken(const QString &token, const QString &replacement,
                                                 const QString &text)
{
    const Characters characters = GraphemeClusters::split(text);
    QString output;
    // Whether the output is empty or ends with white space or "(".
    bool atWordStart = true;
    size_t index = 0;
    while (index < characters.size()) {
        const QStringView character = characters[index];
        if (isQuotationMark(character)) {
            index = consumeQuotedRegion(characters, index, output);
            atWordStart = startsWord(characters[index - 1]);
            continue;
        }
        if (atWordStart) {
            if (const std::optional<Match> match = matchOperator(characters, index)) {
                QString value;
                const size_t next = consumeOperatorValue(characters, match->next, value);
                for (; index < next; ++index)
                    output += characters[index];
                atWordStart = startsWord(characters[next - 1]);
                continue;
            }
        }
        if (!isWordCharacter(character)) {
            output += character;
            atWordStart = startsWord(character);
            ++index;
            continue;
        }
        QString word;
        for (; index < characters.size() && isWordCharacter(characters[index]); ++index)
            word += characters[index];
        const QString &written = word.compare(token, Qt::CaseInsensitive) == 0 ? replacement : word;
        output += written;
        if (!written.isEmpty())
            atWordStart = startsWord(GraphemeClusters::split(written).back());
    }
    return output;
}
