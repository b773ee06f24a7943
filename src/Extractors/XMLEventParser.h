#pragma once

#include "Extractors/XMLParseError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class XMLEventHandler;
struct _xmlParserCtxt;

// One event-driven parse of an untrusted XML document held in memory (libxml2's SAX
// interface). Element names reach the handler as written, prefix included. Safe by construction against hostile parts:
//   - nothing is ever fetched: no network, no external DTD subset, no external entity;
//   - no entity is expanded: declarations are not even recorded, so a reference to any
//     entity but the five predefined ones is a well-formedness error (a "billion laughs"
//     document fails at its first reference, in time linear in its size);
//   - the text of CDATA sections arrives as ordinary characters; processing instructions
//     are not delivered.
// One parser serves one parse() call; create one per document part.
class XMLEventParser {
public:
    XMLEventParser() = default;
    XMLEventParser(const XMLEventParser &) = delete;
    XMLEventParser &operator=(const XMLEventParser &) = delete;

    // True when the whole document was parsed and is well-formed; false when it is not,
    // or when the handler aborted.
    bool parse(QByteArrayView document, XMLEventHandler &handler);

    // Stops the running parse after the current event; no further event is delivered.
    void abortParsing();

    // The value of the attribute named qualifiedName (prefix included, as written) on the
    // element whose start the handler is being told of; none outside didStartElement and
    // when the element has no such attribute. Character references and the predefined
    // entities arrive replaced, except an ampersand, which stays escaped as "&#38;".
    std::optional<QByteArrayView> attribute(QByteArrayView qualifiedName) const;

    // The parser's description of the first fatal error of a failed parse; none when the
    // parse succeeded or was aborted before any error.
    const std::optional<XMLParseError> &error() const { return m_error; }

private:
    static void startElement(void *context, const unsigned char *localName, const unsigned char *prefix,
                             const unsigned char *uri, int namespaceCount, const unsigned char **namespaces,
                             int attributeCount, int defaultedCount, const unsigned char **attributes);
    static void endElement(void *context, const unsigned char *localName, const unsigned char *prefix,
                           const unsigned char *uri);
    static void characters(void *context, const unsigned char *characters, int length);
    static void structuredError(void *context, struct _xmlError *error);
    QByteArrayView qualifiedName(const unsigned char *localName, const unsigned char *prefix);

    _xmlParserCtxt *m_context = nullptr;
    XMLEventHandler *m_handler = nullptr;
    bool m_aborted = false;
    // libxml2's attribute quintuples (local name, prefix, URI, value start, value end) of
    // the element being started; set only while didStartElement runs.
    const unsigned char **m_attributes = nullptr;
    int m_attributeCount = 0;
    // Holds the last prefixed name handed out; reused so an element costs no allocation.
    QByteArray m_name;
    std::optional<XMLParseError> m_error;
};
