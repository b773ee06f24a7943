#pragma once

#include "Extractors/XMLEventReader.h"

#include <QByteArray>

struct _xmlError;
struct _xmlParserCtxt;

// The XML module's event reader: libxml2's SAX push parser.
class LibXMLEventReader final : public XMLEventReader {
public:
    LibXMLEventReader() = default;

    bool parse(QByteArrayView document, XMLEventHandler &handler, XMLEventParser &parser) override;
    void abortParsing() override;
    std::optional<QByteArrayView> attribute(QByteArrayView qualifiedName) const override;
    const std::optional<Error> &error() const override { return m_error; }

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
    XMLEventParser *m_parser = nullptr;
    bool m_aborted = false;
    // libxml2's attribute quintuples (local name, prefix, URI, value start, value end) of
    // the element being started; set only while didStartElement runs.
    const unsigned char **m_attributes = nullptr;
    int m_attributeCount = 0;
    // Holds the last prefixed name handed out; reused so an element costs no allocation.
    QByteArray m_name;
    std::optional<Error> m_error;
};
