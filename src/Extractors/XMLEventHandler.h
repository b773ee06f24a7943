#pragma once

#include <QByteArrayView>

class XMLEventParser;

// Receives the events of one XMLEventParser run, synchronously, on the parsing thread.
// Names are the qualified names as written ("w:t"): namespaces are not processed. All
// views are UTF-8 and valid only during the call.
class XMLEventHandler {
public:
    virtual void didStartElement(QByteArrayView name, XMLEventParser &parser) = 0;
    virtual void didEndElement(QByteArrayView name, XMLEventParser &parser) = 0;
    // Character data, possibly split across several calls; entity references of the five
    // predefined entities and character references arrive already replaced.
    virtual void foundCharacters(QByteArrayView characters, XMLEventParser &parser) = 0;

protected:
    ~XMLEventHandler() = default;
};
