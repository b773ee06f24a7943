#pragma once

#include <QList>
#include <QString>

#include <variant>

#include "Query/QueryNode.h"

// Parses the text of a Boolean search into a QueryNode tree. Holds no state between
// calls: pure, callable from any thread. Throws SearchQueryParseError.
class SearchQueryParser {
public:
    static constexpr qint64 maximumUtf8Bytes = 16384;
    static constexpr qsizetype maximumTokens = 200;
    static constexpr qint64 maximumNearDistance = 1000;
    static constexpr qint64 defaultNearDistance = 10;

    struct NearKind {
        qint64 distance = defaultNearDistance;
        bool operator==(const NearKind &) const = default;
    };
    struct TermKind { bool operator==(const TermKind &) const = default; };
    struct PhraseKind { bool operator==(const PhraseKind &) const = default; };
    struct AndKind { bool operator==(const AndKind &) const = default; };
    struct OrKind { bool operator==(const OrKind &) const = default; };
    struct NotKind { bool operator==(const NotKind &) const = default; };
    struct LeftParenKind { bool operator==(const LeftParenKind &) const = default; };
    struct RightParenKind { bool operator==(const RightParenKind &) const = default; };
    using TokenKind = std::variant<NearKind, TermKind, PhraseKind, AndKind, OrKind, NotKind,
                                   LeftParenKind, RightParenKind>;

    struct Token {
        TokenKind kind;
        // The word as typed (not upper-cased); a phrase's text between its quotes.
        QString lexeme;
        // Offset of the first character, in grapheme clusters from the start.
        qint64 position = 0;
        bool operator==(const Token &) const = default;
    };

    class Tokenizer {
    public:
        explicit Tokenizer(QString text)
            : m_text(std::move(text))
        {
        }
        const QString &text() const { return m_text; }
        QList<Token> tokenize() const;
        // True when every code point of the character is one of ",:;!?[]{}".
        static bool isBareTermSeparator(const QString &character);

    private:
        QString m_text;
    };

    QueryNode parse(const QString &query) const;

    // Whether the query holds more than maximumUtf8Bytes in UTF-8, which parse() refuses.
    // Reads no more of a long text than the limit, so a pasted megabyte costs nothing.
    static bool exceedsLengthLimit(QStringView query);

private:
    struct Cursor;
    static QueryNode parseOr(Cursor &cursor);
    static QueryNode parseAnd(Cursor &cursor);
    static QueryNode parseNot(Cursor &cursor);
    static QueryNode parsePrimary(Cursor &cursor);
};
