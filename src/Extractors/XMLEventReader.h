#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

class XMLEventHandler;
class XMLEventParser;

// The XML module's half of XMLEventParser: libxml2's SAX parse, under the rules that
// XMLEventParser describes. Events reach the handler with the extractors' parser as their
// argument, so handlers only ever see that one.
class XMLEventReader {
public:
    // The module's entry point: a new reader, which may run one parse after another.
    using Factory = XMLEventReader *(*)();
    static constexpr const char *factorySymbol = "maroviCreateXMLEventReader";
    // The module's other entry point: sets up libxml2's global tables, which its first
    // parse would otherwise do.
    using Preparer = void (*)();
    static constexpr const char *preparerSymbol = "maroviPrepareXMLReading";

    // The first fatal error of a failed parse, as libxml2 described it.
    struct Error {
        int line = 0;
        QString message;
    };

    virtual ~XMLEventReader() = default;

    // As XMLEventParser::parse, with parser passed on to every call of the handler.
    virtual bool parse(QByteArrayView document, XMLEventHandler &handler, XMLEventParser &parser) = 0;
    virtual void abortParsing() = 0;
    virtual std::optional<QByteArrayView> attribute(QByteArrayView qualifiedName) const = 0;
    virtual const std::optional<Error> &error() const = 0;

protected:
    XMLEventReader() = default;
    XMLEventReader(const XMLEventReader &) = delete;
    XMLEventReader &operator=(const XMLEventReader &) = delete;
};
