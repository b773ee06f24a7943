#pragma once

#include <QByteArrayView>

class HTMLEventHandler;

// The XML module's HTML parse: libxml2's HTML push parser.
namespace LibXMLHTMLParser {

// As HTMLEventHandler::Parser. Throws std::bad_alloc when libxml2 cannot set up a parser.
void parse(QByteArrayView document, HTMLEventHandler &handler);

}
