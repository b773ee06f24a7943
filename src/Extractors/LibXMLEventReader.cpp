#include "Extractors/LibXMLEventReader.h"

#include "Extractors/XMLEventHandler.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// libxml2 sets up its global tables on first use; done once, before any thread parses.
void initialiseLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 records entity declarations in a document of its own even in SAX mode (for
// expat compatibility), which the parser context does not free.
void freeContext(xmlParserCtxt *context)
{
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
}

void ignoreMessage(void *, const char *, ...)
{
}

// Some complaints (an input encoding that fails to convert, for one) bypass the parser
// context and go to libxml2's generic handler, which writes to standard error. That
// handler is per thread; it is silenced for one parse and then restored.
class GenericErrorsSilenced {
public:
    GenericErrorsSilenced()
        : m_handler(xmlGenericError)
        , m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, &ignoreMessage);
    }
    ~GenericErrorsSilenced() { xmlSetGenericErrorFunc(m_context, m_handler); }
    GenericErrorsSilenced(const GenericErrorsSilenced &) = delete;
    GenericErrorsSilenced &operator=(const GenericErrorsSilenced &) = delete;

private:
    xmlGenericErrorFunc m_handler;
    void *m_context;
};

QByteArrayView view(const unsigned char *text)
{
    return QByteArrayView(reinterpret_cast<const char *>(text));
}

}

bool LibXMLEventReader::parse(QByteArrayView document, XMLEventHandler &handler, XMLEventParser &parser)
{
    initialiseLibraryOnce();
    m_error.reset();
    m_aborted = false;
    if (document.size() > std::numeric_limits<int>::max())
        return false;

    // Only the element, character and error callbacks are set. In particular there is no
    // getEntity, entityDecl, internalSubset, externalSubset or resolveEntity callback:
    // without them libxml2 records no declaration and loads nothing.
    xmlSAXHandler callbacks{};
    callbacks.initialized = XML_SAX2_MAGIC;
    callbacks.startElementNs = &LibXMLEventReader::startElement;
    callbacks.endElementNs = &LibXMLEventReader::endElement;
    callbacks.characters = &LibXMLEventReader::characters;
    // The same function for both keeps white space inside text (xml:space="preserve")
    // from ever being classed as ignorable and dropped.
    callbacks.ignorableWhitespace = &LibXMLEventReader::characters;
    callbacks.serror = &LibXMLEventReader::structuredError;

    // The push parser copies the callbacks and takes this object as their context.
    std::unique_ptr<xmlParserCtxt, decltype(&freeContext)> context(
        xmlCreatePushParserCtxt(&callbacks, this, nullptr, 0, nullptr), &freeContext);
    if (!context)
        return false;
    // No XML_PARSE_NOENT (which would expand entities), no XML_PARSE_DTDLOAD or DTDATTR.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);

    const GenericErrorsSilenced silenced;
    m_context = context.get();
    m_handler = &handler;
    m_parser = &parser;
    // Handed over in pieces: libxml2 halts, as a "huge input lookup", a push parser holding
    // more than 10,000,000 unparsed bytes at once, while pieces are let go as they are
    // parsed, so every part up to the ZIP reader's entry limit is read.
    constexpr qsizetype pieceSize = 1 << 20;
    int status = XML_ERR_OK;
    qsizetype offset = 0;
    bool last = false;
    while (!last && status == XML_ERR_OK && !m_aborted) {
        const qsizetype length = std::min(pieceSize, document.size() - offset);
        last = offset + length == document.size();
        status = xmlParseChunk(context.get(), document.data() + offset, static_cast<int>(length), last ? 1 : 0);
        offset += length;
    }
    const bool wellFormed = last && status == XML_ERR_OK && context->wellFormed != 0;
    m_context = nullptr;
    m_handler = nullptr;
    m_parser = nullptr;
    // An error that libxml2 only reports (an entity left undeclared beside an external
    // subset) does not fail the parse, and a parse that succeeded reports no error.
    if (wellFormed && !m_aborted)
        m_error.reset();
    return wellFormed && !m_aborted;
}

void LibXMLEventReader::abortParsing()
{
    m_aborted = true;
    if (m_context)
        xmlStopParser(m_context);
}

void LibXMLEventReader::startElement(void *context, const unsigned char *localName, const unsigned char *prefix,
                                     const unsigned char *, int, const unsigned char **, int attributeCount, int,
                                     const unsigned char **attributes)
{
    auto *reader = static_cast<LibXMLEventReader *>(context);
    reader->m_attributes = attributes;
    reader->m_attributeCount = attributeCount;
    reader->m_handler->didStartElement(reader->qualifiedName(localName, prefix), *reader->m_parser);
    reader->m_attributes = nullptr;
    reader->m_attributeCount = 0;
}

std::optional<QByteArrayView> LibXMLEventReader::attribute(QByteArrayView qualifiedName) const
{
    for (int index = 0; m_attributes && index < m_attributeCount; ++index) {
        const unsigned char *const *attribute = m_attributes + 5 * index;
        const QByteArrayView local = view(attribute[0]);
        const QByteArrayView prefix = attribute[1] ? view(attribute[1]) : QByteArrayView();
        const bool matches = prefix.isEmpty()
            ? qualifiedName == local
            : qualifiedName.size() == prefix.size() + 1 + local.size() && qualifiedName.startsWith(prefix)
                && qualifiedName[prefix.size()] == ':' && qualifiedName.endsWith(local);
        if (matches)
            return QByteArrayView(attribute[3], attribute[4] - attribute[3]);
    }
    return std::nullopt;
}

void LibXMLEventReader::endElement(void *context, const unsigned char *localName, const unsigned char *prefix,
                                   const unsigned char *)
{
    auto *reader = static_cast<LibXMLEventReader *>(context);
    reader->m_handler->didEndElement(reader->qualifiedName(localName, prefix), *reader->m_parser);
}

QByteArrayView LibXMLEventReader::qualifiedName(const unsigned char *localName, const unsigned char *prefix)
{
    if (!prefix)
        return view(localName);
    m_name.clear();
    m_name.append(view(prefix));
    m_name.append(':').append(view(localName));
    return m_name;
}

void LibXMLEventReader::characters(void *context, const unsigned char *characters, int length)
{
    auto *reader = static_cast<LibXMLEventReader *>(context);
    reader->m_handler->foundCharacters(QByteArrayView(reinterpret_cast<const char *>(characters), length),
                                       *reader->m_parser);
}

void LibXMLEventReader::structuredError(void *context, xmlError *error)
{
    auto *reader = static_cast<LibXMLEventReader *>(context);
    // Namespace complaints (an undeclared prefix) leave the document well-formed.
    if (reader->m_error || reader->m_aborted || !error || error->level < XML_ERR_ERROR
        || error->domain == XML_FROM_NAMESPACE)
        return;
    reader->m_error = Error {error->line, QString::fromUtf8(error->message ? error->message : "").trimmed()};
}
