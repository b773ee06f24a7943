// The XML module's entry points (see ExtractorModule).
#include "Extractors/HTMLEventHandler.h"
#include "Extractors/LibXMLEventReader.h"
#include "Extractors/LibXMLHTMLParser.h"

#include <libxml/parser.h>

#include <type_traits>

// The caller owns the new reader; XMLEventParser keeps it in a unique_ptr.
extern "C" Q_DECL_EXPORT XMLEventReader *maroviCreateXMLEventReader()
{
    return new LibXMLEventReader;
}

extern "C" Q_DECL_EXPORT void maroviParseHTML(QByteArrayView document, HTMLEventHandler &handler)
{
    LibXMLHTMLParser::parse(document, handler);
}

extern "C" Q_DECL_EXPORT void maroviPrepareXMLReading()
{
    xmlInitParser();
}

// These checks keep each exported signature identical to the function-pointer type its looked-up
// symbol is cast to, so a mismatch fails at compile time instead of at the call.
static_assert(std::is_same_v<decltype(&maroviCreateXMLEventReader), XMLEventReader::Factory>);
static_assert(std::is_same_v<decltype(&maroviPrepareXMLReading), XMLEventReader::Preparer>);
static_assert(std::is_same_v<decltype(&maroviParseHTML), HTMLEventHandler::Parser>);
