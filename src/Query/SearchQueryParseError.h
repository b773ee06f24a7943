#pragma once

#include "Model/MaroviError.h"

#include <QString>

// The only failure of the query parser. `reason` is a short lower-case phrase such as
// "unterminated quoted phrase"; `message()` is the full sentence "Syntax error at
// character N: reason", N being 1-based. Positions count user-perceived characters
// (grapheme clusters) of the query after the search operators were taken out.
class SearchQueryParseError : public MaroviError {
public:
    SearchQueryParseError(qint64 position, QString reason);

    qint64 position() const { return m_position; }
    const QString &reason() const { return m_reason; }

    const QString &errorDescription() const { return message(); }
    // The sentence shown under the search field: unfinished input asks the person to
    // keep typing, everything else points at the syntax.
    QString userFacingMessage() const;

    bool operator==(const SearchQueryParseError &other) const
    {
        return m_position == other.m_position && m_reason == other.m_reason;
    }

private:
    qint64 m_position;
    QString m_reason;
};
