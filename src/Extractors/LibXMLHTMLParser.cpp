/*
 * Feeds UTF-8 HTML to libxml2's HTML push parser in fixed chunks and forwards element starts, ends
 * and text to an HTMLEventHandler. Parse carries the handler and the parser context into the C
 * callbacks, so the text callback can stop the parser once the handler has enough. libxml2 is set
 * up once per process, and its errors and warnings are dropped, so recovered markup still yields
 * text.
 */
#include "Extractors/LibXMLHTMLParser.h"

#include "Extractors/HTMLEventHandler.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace LibXMLHTMLParser {
namespace {

// For example, a 150,000-byte page goes in as 65,536 + 65,536 + 18,928 bytes.
constexpr qsizetype parseChunkSize = 65'536;

void initialiseLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// A null name becomes an empty view rather than a dangling one.
QByteArrayView nameOf(const xmlChar *name)
{
    return name ? QByteArrayView(reinterpret_cast<const char *>(name)) : QByteArrayView();
}

// The context is filled in only after the parser exists, and the callbacks cannot run before the
// first chunk is fed.
struct Parse {
    HTMLEventHandler &handler;
    xmlParserCtxt *context = nullptr;
};

void startElement(void *context, const xmlChar *name, const xmlChar **)
{
    static_cast<Parse *>(context)->handler.didStartElement(nameOf(name));
}

void endElement(void *context, const xmlChar *name)
{
    static_cast<Parse *>(context)->handler.didEndElement(nameOf(name));
}

void characters(void *context, const xmlChar *characters, int length)
{
    auto *parse = static_cast<Parse *>(context);
    parse->handler.foundCharacters(QByteArrayView(reinterpret_cast<const char *>(characters), length));
    // Stopping here cuts the current chunk short, and the loop's own hasEnough test sends no
    // further chunk.
    if (parse->handler.hasEnough())
        xmlStopParser(parse->context);
}

// Script and style content arrives here; neither is text of the page.
void ignoreBlock(void *, const xmlChar *, int)
{
}

void ignoreError(void *, xmlError *)
{
}

}

void parse(QByteArrayView document, HTMLEventHandler &handler)
{
    initialiseLibraryOnce();
    htmlSAXHandler callbacks {};
    callbacks.initialized = XML_SAX2_MAGIC;
    callbacks.startElement = &startElement;
    callbacks.endElement = &endElement;
    callbacks.characters = &characters;
    // White space between words is reported as text, so adjacent words are not joined.
    callbacks.ignorableWhitespace = &characters;
    callbacks.cdataBlock = &ignoreBlock;
    callbacks.serror = &ignoreError;

    // The document is UTF-8 already, so a meta element must not make the parser decode it
    // again in the charset it names.
    Parse parse {handler};
    std::unique_ptr<xmlParserCtxt, decltype(&htmlFreeParserCtxt)> context(
        htmlCreatePushParserCtxt(&callbacks, &parse, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8),
        &htmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    htmlCtxtUseOptions(context.get(), HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                          | HTML_PARSE_IGNORE_ENC);
    parse.context = context.get();

    // An empty document runs no chunk and produces no callback.
    for (qsizetype offset = 0; offset < document.size() && !handler.hasEnough(); offset += parseChunkSize) {
        const qsizetype length = std::min(parseChunkSize, document.size() - offset);
        // Only the final chunk tells libxml2 that the input ends; an early stop never sends it.
        const bool last = offset + length == document.size();
        htmlParseChunk(context.get(), document.data() + offset, int(length), last ? 1 : 0);
    }
}

}
