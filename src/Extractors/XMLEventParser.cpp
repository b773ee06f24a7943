/*
 * Forwards each call to a reader made by the XML module's factory, loading the module on the first
 * parse. After each parse it copies the reader's error, if any, into an XMLParseError.
 */
#include "Extractors/XMLEventParser.h"

#include "Extractors/ExtractorModule.h"
#include "Extractors/XMLEventReader.h"

XMLEventParser::XMLEventParser() = default;
XMLEventParser::~XMLEventParser() = default;

void XMLEventParser::prepare()
{
    ExtractorModule::xml.function<XMLEventReader::Preparer>(XMLEventReader::preparerSymbol)();
}

bool XMLEventParser::parse(QByteArrayView document, XMLEventHandler &handler)
{
    // Cleared first so that a parse after a failed one never reports the earlier error.
    m_error.reset();
    if (!m_reader) {
        // The reader is created once and reused, so later parses on this parser skip the symbol
        // lookup.
        const auto create = ExtractorModule::xml.function<XMLEventReader::Factory>(XMLEventReader::factorySymbol);
        m_reader.reset(create());
    }
    const bool wellFormed = m_reader->parse(document, handler, *this);
    if (const std::optional<XMLEventReader::Error> &error = m_reader->error())
        m_error.emplace(error->line, error->message);
    return wellFormed;
}

void XMLEventParser::abortParsing()
{
    if (m_reader)
        m_reader->abortParsing();
}

std::optional<QByteArrayView> XMLEventParser::attribute(QByteArrayView qualifiedName) const
{
    return m_reader ? m_reader->attribute(qualifiedName) : std::nullopt;
}
