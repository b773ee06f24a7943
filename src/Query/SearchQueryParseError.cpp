/*
 * Builds the parse error's full message from a zero-based position and its reason, and sorts
 * reasons into keep-typing or check-syntax hints.
 */
#include "Query/SearchQueryParseError.h"

// Shows position plus one (0 reads "character 1"); the base class is built first, so reason is
// read before being moved.
SearchQueryParseError::SearchQueryParseError(qint64 position, QString reason)
    : MaroviError(QStringLiteral("Syntax error at character ") + QString::number(position + 1)
                  + QStringLiteral(": ") + reason)
    , m_position(position)
    , m_reason(std::move(reason))
{
}

QString SearchQueryParseError::userFacingMessage() const
{
    static const QString unfinished[] = {
        QStringLiteral("unexpected end of query"),
        QStringLiteral("missing closing parenthesis"),
        QStringLiteral("unterminated quoted phrase"),
        QStringLiteral("enter a search term"),
    };
    for (const QString &phrase : unfinished) {
        // Exact, case-sensitive match: a reason worded differently gets the syntax hint.
        if (m_reason == phrase)
            return QStringLiteral("Keep typing — that search isn't finished yet.");
    }
    return QStringLiteral("Check the search syntax (quotes, parentheses, AND/OR/NOT, NEAR/15).");
}
