#include "Extractors/XMLParseError.h"

XMLParseError::XMLParseError(int line, const QString &parserMessage)
    : MaroviError(QStringLiteral("Malformed document XML (line %1: %2)").arg(line).arg(parserMessage))
    , m_line(line)
{
}
