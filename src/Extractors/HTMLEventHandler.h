#pragma once

#include <QByteArrayView>

// Receives the events of one parse of an HTML document by the XML module (libxml2's HTML
// parser in its forgiving mode, never fetching anything), synchronously. Element names
// arrive in lower case; the content of script and style elements, comments and processing
// instructions do not arrive at all. All views are UTF-8 and valid only during the call.
class HTMLEventHandler {
public:
    // The module's entry point: parses document, which is UTF-8 whatever its meta elements
    // declare, to its end or until the handler has enough.
    using Parser = void (*)(QByteArrayView document, HTMLEventHandler &handler);
    static constexpr const char *parserSymbol = "maroviParseHTML";

    virtual void didStartElement(QByteArrayView name) = 0;
    virtual void didEndElement(QByteArrayView name) = 0;
    // Character data, possibly split across several calls, references already replaced.
    virtual void foundCharacters(QByteArrayView characters) = 0;
    // Asked before each piece of the document is parsed and after each piece of character
    // data: true ends the parse there.
    virtual bool hasEnough() const = 0;

protected:
    ~HTMLEventHandler() = default;
};
