#pragma once

#include "Model/MaroviError.h"

// A document part that is not well-formed XML, as the parser described it.
class XMLParseError : public MaroviError {
public:
    XMLParseError(int line, const QString &parserMessage);

    int line() const noexcept { return m_line; }

private:
    int m_line;
};
