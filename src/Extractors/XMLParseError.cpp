#include "Extractors/XMLParseError.h"

#include "Model/TextUtilities.h"

XMLParseError::XMLParseError(int line, const QString &parserMessage)
    // libxml2's texts may run over several lines; a stored message is one.
    : MaroviError(QStringLiteral("Malformed document XML (line %1: %2)")
                      .arg(line)
                      .arg(TextUtilities::collapsedWhitespace(parserMessage)))
    , m_line(line)
{
}
