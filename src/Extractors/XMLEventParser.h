#pragma once

#include "Extractors/XMLParseError.h"

#include <QByteArrayView>

#include <memory>
#include <optional>

class XMLEventHandler;
class XMLEventReader;

// One event-driven parse of an untrusted XML document held in memory (libxml2's SAX
// interface, in the XML module, which the first parse loads). Element names reach the
// handler as written, prefix included. Safe by construction against hostile parts:
//   - nothing is ever fetched: no network, no external DTD subset, no external entity;
//   - no entity is expanded: declarations are not even recorded, so a reference to any
//     entity but the five predefined ones is a well-formedness error (a "billion laughs"
//     document fails at its first reference, in time linear in its size);
//   - the text of CDATA sections arrives as ordinary characters; processing instructions
//     are not delivered.
// One parser serves one parse() call; create one per document part.
class XMLEventParser {
public:
    XMLEventParser();
    ~XMLEventParser();
    XMLEventParser(const XMLEventParser &) = delete;
    XMLEventParser &operator=(const XMLEventParser &) = delete;

    // Loads the XML module and sets up what libxml2 sets up on its first parse, so that a
    // process forked afterwards finds it done. Throws ExtractionError when the module
    // cannot be loaded.
    static void prepare();

    // True when the whole document was parsed and is well-formed; false when it is not,
    // or when the handler aborted. Throws ExtractionError when the XML module cannot be
    // loaded.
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
    std::unique_ptr<XMLEventReader> m_reader;
    std::optional<XMLParseError> m_error;
};
