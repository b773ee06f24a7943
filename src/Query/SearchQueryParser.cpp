#include "Query/SearchQueryParser.h"

#include "Model/TextUtilities.h"
#include "Query/SearchQueryParseError.h"
#include "Query/GraphemeClusters.h"

#include <optional>
#include <vector>

namespace {

const QString kUnexpectedEnd = QStringLiteral("unexpected end of query");
const QString kNearRange = QStringLiteral("Use NEAR/0 through NEAR/1000");
const QString kTooLong = QStringLiteral("Search is too long; use at most 100 terms");

char32_t firstCodePoint(QStringView character)
{
    const QChar high = character.front();
    if (high.isHighSurrogate() && character.size() > 1 && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(high, character[1]);
    return high.unicode();
}

bool isSingle(QStringView character, char16_t unit)
{
    return character.size() == 1 && character.front().unicode() == unit;
}

bool isQuotationMark(QStringView character)
{
    return isSingle(character, u'"') || isSingle(character, u'\u201C') || isSingle(character, u'\u201D');
}

// White space decides by the first code point, as a line break "\r\n" is one character.
bool isWhiteSpace(QStringView character)
{
    return TextUtilities::isWhitespace(firstCodePoint(character));
}

bool isSeparatorUnit(char16_t unit)
{
    switch (unit) {
    case u',': case u':': case u';': case u'!': case u'?':
    case u'[': case u']': case u'{': case u'}':
        return true;
    default:
        return false;
    }
}

// A separator character consists of the nine separators only; one that carries a
// combining mark is part of a word.
bool isSeparator(QStringView character)
{
    if (character.isEmpty())
        return false;
    for (QChar unit : character) {
        if (!isSeparatorUnit(unit.unicode()))
            return false;
    }
    return true;
}

bool equalsAsciiUpper(QStringView word, QLatin1String upper)
{
    return word.compare(upper, Qt::CaseInsensitive) == 0;
}

// Reads the distance after "NEAR/". Every character must be an ASCII digit and the value
// must lie in 0...1000; anything else (other numerals, signs, overflow) is out of range.
std::optional<qint64> nearDistance(QStringView digits)
{
    qint64 value = 0;
    for (QChar unit : digits) {
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        value = value * 10 + (unit.unicode() - u'0');
        if (value > SearchQueryParser::maximumNearDistance)
            return std::nullopt;
    }
    return value;
}

}

bool SearchQueryParser::Tokenizer::isBareTermSeparator(const QString &character)
{
    return isSeparator(character);
}

QList<SearchQueryParser::Token> SearchQueryParser::Tokenizer::tokenize() const
{
    QList<Token> tokens;
    // Positions count user-perceived characters, so the tokenizer walks those.
    const std::vector<QStringView> characters = GraphemeClusters::split(m_text);
    const qsizetype count = qsizetype(characters.size());
    auto characterAt = [&](qsizetype index) { return characters[size_t(index)]; };
    // The offset in m_text where a character starts; the end of the text past the last.
    auto offsetOf = [&](qsizetype index) {
        return index < count ? qsizetype(characters[size_t(index)].data() - m_text.constData()) : m_text.size();
    };
    qsizetype index = 0;
    while (index < count) {
        const QStringView character = characterAt(index);
        if (isWhiteSpace(character) || isSeparator(character)) {
            ++index;
            continue;
        }
        const qint64 position = index;
        if (isQuotationMark(character)) {
            qsizetype close = index + 1;
            while (close < count && !isQuotationMark(characterAt(close)))
                ++close;
            if (close >= count)
                throw SearchQueryParseError(position, QStringLiteral("unterminated quoted phrase"));
            const qsizetype from = offsetOf(index + 1);
            const qsizetype to = offsetOf(close);
            tokens.append({PhraseKind{}, m_text.mid(from, to - from), position});
            index = close + 1;
            continue;
        }
        if (isSingle(character, u'(')) {
            tokens.append({LeftParenKind{}, QStringLiteral("("), position});
            ++index;
            continue;
        }
        if (isSingle(character, u')')) {
            tokens.append({RightParenKind{}, QStringLiteral(")"), position});
            ++index;
            continue;
        }

        // A bare word runs to white space, a parenthesis or a separator; quotation marks
        // inside it do not end it. It starts on a character that is none of those, and
        // stops at the first separator, so no separator is left to trim at either end.
        qsizetype end = index + 1;
        while (end < count) {
            const QStringView next = characterAt(end);
            if (isWhiteSpace(next) || isSingle(next, u'(') || isSingle(next, u')') || isSeparator(next))
                break;
            ++end;
        }
        const qsizetype from = offsetOf(index);
        const qsizetype to = offsetOf(end);
        QString word = m_text.mid(from, to - from);
        index = end;

        // Operator words in any letter case. Only ASCII letters upper-case to the letters
        // of these words, so an ASCII comparison that ignores case is exact.
        TokenKind kind = TermKind{};
        if (equalsAsciiUpper(word, QLatin1String("AND"))) {
            kind = AndKind{};
        } else if (equalsAsciiUpper(word, QLatin1String("OR"))) {
            kind = OrKind{};
        } else if (equalsAsciiUpper(word, QLatin1String("NOT"))) {
            kind = NotKind{};
        } else if (equalsAsciiUpper(word, QLatin1String("NEAR"))) {
            kind = NearKind{defaultNearDistance};
        } else if (word.size() >= 5 && equalsAsciiUpper(QStringView(word).left(5), QLatin1String("NEAR/"))) {
            const QStringView digits = QStringView(word).mid(5);
            if (digits.isEmpty())
                throw SearchQueryParseError(position, kUnexpectedEnd);
            const std::optional<qint64> distance = nearDistance(digits);
            if (!distance)
                throw SearchQueryParseError(position, kNearRange);
            kind = NearKind{*distance};
        }
        tokens.append({kind, std::move(word), position});
    }
    return tokens;
}

struct SearchQueryParser::Cursor {
    const QList<Token> &tokens;
    qsizetype index = 0;
    qint64 lastPosition = 0;

    const Token *peek() const { return index < tokens.size() ? &tokens[index] : nullptr; }
    const Token *advance()
    {
        if (index >= tokens.size())
            return nullptr;
        const Token *token = &tokens[index++];
        lastPosition = token->position;
        return token;
    }
    template <typename Kind>
    bool nextIs() const
    {
        const Token *next = peek();
        return next && std::holds_alternative<Kind>(next->kind);
    }
};

namespace {

SearchQueryParseError unexpectedToken(const SearchQueryParser::Token &token)
{
    return SearchQueryParseError(token.position, QStringLiteral("unexpected token '") + token.lexeme + QLatin1Char('\''));
}

}

bool SearchQueryParser::exceedsLengthLimit(QStringView query)
{
    // A UTF-16 unit never takes less than one byte, so only a short text is encoded.
    return query.size() > maximumUtf8Bytes || query.toUtf8().size() > maximumUtf8Bytes;
}

QueryNode SearchQueryParser::parse(const QString &query) const
{
    // Bounded work per query: the byte limit is tested before tokenizing, the token
    // limit before parsing, so recursion never goes deeper than about 200 levels.
    if (exceedsLengthLimit(query))
        throw SearchQueryParseError(0, kTooLong);
    const QList<Token> tokens = Tokenizer(query).tokenize();
    if (tokens.size() > maximumTokens)
        throw SearchQueryParseError(0, kTooLong);
    if (tokens.isEmpty())
        throw SearchQueryParseError(0, QStringLiteral("enter a search term"));
    Cursor cursor{tokens};
    QueryNode root = parseOr(cursor);
    if (const Token *left = cursor.peek())
        throw unexpectedToken(*left);
    return root;
}

QueryNode SearchQueryParser::parseOr(Cursor &cursor)
{
    std::vector<QueryNode> alternatives;
    alternatives.push_back(parseAnd(cursor));
    while (cursor.nextIs<OrKind>()) {
        cursor.advance();
        alternatives.push_back(parseAnd(cursor));
    }
    if (alternatives.size() == 1)
        return std::move(alternatives.front());
    return QueryNode::orOf(std::move(alternatives));
}

QueryNode SearchQueryParser::parseAnd(Cursor &cursor)
{
    std::vector<QueryNode> operands;
    operands.push_back(parseNot(cursor));
    while (const Token *next = cursor.peek()) {
        if (std::holds_alternative<AndKind>(next->kind)) {
            cursor.advance();
        } else if (!std::holds_alternative<TermKind>(next->kind) && !std::holds_alternative<PhraseKind>(next->kind)
                   && !std::holds_alternative<NotKind>(next->kind)
                   && !std::holds_alternative<LeftParenKind>(next->kind)) {
            break;
        }
        operands.push_back(parseNot(cursor));
    }
    if (operands.size() == 1)
        return std::move(operands.front());
    return QueryNode::andOf(std::move(operands));
}

QueryNode SearchQueryParser::parseNot(Cursor &cursor)
{
    if (cursor.nextIs<NotKind>()) {
        cursor.advance();
        return QueryNode::notOf(parseNot(cursor));
    }
    QueryNode left = parsePrimary(cursor);
    if (!cursor.nextIs<NearKind>())
        return left;
    const Token &nearToken = *cursor.advance();
    QueryNode right = parsePrimary(cursor);
    auto isWordOrPhrase = [](const QueryNode &node) {
        return node.as<QueryNode::Term>() || node.as<QueryNode::Phrase>();
    };
    if (!isWordOrPhrase(left) || !isWordOrPhrase(right)) {
        throw SearchQueryParseError(
            nearToken.position,
            QStringLiteral("NEAR joins two words or quoted phrases; combine proximity searches with AND"));
    }
    return QueryNode::near(std::move(left), std::move(right), std::get<NearKind>(nearToken.kind).distance);
}

QueryNode SearchQueryParser::parsePrimary(Cursor &cursor)
{
    const Token *token = cursor.advance();
    if (!token)
        throw SearchQueryParseError(cursor.lastPosition, kUnexpectedEnd);
    if (std::holds_alternative<TermKind>(token->kind))
        return QueryNode::term(token->lexeme);
    if (std::holds_alternative<PhraseKind>(token->kind))
        return QueryNode::phrase(token->lexeme);
    if (std::holds_alternative<LeftParenKind>(token->kind)) {
        const qint64 opening = token->position;
        QueryNode group = parseOr(cursor);
        if (!cursor.nextIs<RightParenKind>())
            throw SearchQueryParseError(opening, QStringLiteral("missing closing parenthesis"));
        cursor.advance();
        return group;
    }
    throw unexpectedToken(*token);
}
