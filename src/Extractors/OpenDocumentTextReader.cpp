#include "Extractors/OpenDocumentTextReader.h"

#include "Extractors/XMLEventHandler.h"
#include "Extractors/XMLEventParser.h"
#include "Extractors/ZIPReader.h"
#include "Model/ExtractionError.h"

#include <vector>

namespace OpenDocumentTextReader {

namespace {

const QString contentPart = QStringLiteral("content.xml");

// The name after its prefix. Namespaces are not processed, and OpenDocument's prefixes are
// only customary, so elements are told apart by local name.
QByteArrayView localName(QByteArrayView name)
{
    const qsizetype colon = name.lastIndexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

class ContentTextCollector final : public XMLEventHandler {
public:
    const QString &text() const { return m_text; }
    bool isFull() const { return m_isFull; }

    void didStartElement(QByteArrayView name, XMLEventParser &parser) override
    {
        const QByteArrayView local = localName(name);
        if (m_skippedDepth > 0 || local == "tracked-changes") {
            ++m_skippedDepth;
            return;
        }
        if (local == "p" || local == "h") {
            // A paragraph may start inside another one (a comment, a note), right after its text.
            append(u"\n", parser);
            ++m_paragraphDepth;
        } else if (local == "annotation") {
            // A comment sits inside the paragraph it annotates, but only its own paragraphs are
            // text: its author and date are not.
            m_annotatedDepths.push_back(m_paragraphDepth);
            m_paragraphDepth = 0;
        } else if (local == "s" || local == "tab" || local == "line-break") {
            append(u" ", parser);
        }
    }

    void didEndElement(QByteArrayView name, XMLEventParser &parser) override
    {
        if (m_skippedDepth > 0) {
            --m_skippedDepth;
            return;
        }
        const QByteArrayView local = localName(name);
        if (local == "p" || local == "h") {
            --m_paragraphDepth;
            append(u"\n", parser);
        } else if (local == "annotation" && !m_annotatedDepths.empty()) {
            m_paragraphDepth = m_annotatedDepths.back();
            m_annotatedDepths.pop_back();
        } else if (local == "table-cell" || local == "covered-table-cell") {
            append(u"\t", parser);
        } else if (local == "table-row") {
            append(u"\n", parser);
        }
    }

    void foundCharacters(QByteArrayView characters, XMLEventParser &parser) override
    {
        // Text between paragraphs is only the indentation of the XML itself.
        if (m_skippedDepth == 0 && m_paragraphDepth > 0)
            append(QString::fromUtf8(characters), parser);
    }

private:
    void append(QStringView piece, XMLEventParser &parser)
    {
        m_text.append(piece);
        if (m_text.size() >= textUnitLimit) {
            m_isFull = true;
            parser.abortParsing();
        }
    }

    QString m_text;
    bool m_isFull = false;
    int m_paragraphDepth = 0;
    int m_skippedDepth = 0;
    std::vector<int> m_annotatedDepths;
};

}

QString text(const QString &path)
{
    const ZIPReader::Entries entries =
        ZIPReader::entries(path, [](const QString &name) { return name == contentPart; });
    if (!entries.contains(contentPart))
        throw ExtractionError(QStringLiteral("No content in OpenDocument archive"));
    return textOfContent(entries.value(contentPart));
}

QString textOfContent(QByteArrayView contentXML)
{
    ContentTextCollector collector;
    XMLEventParser parser;
    // An abort once the text is full is the collector's own doing, not a malformed part.
    if (!parser.parse(contentXML, collector) && !collector.isFull()) {
        if (parser.error())
            throw *parser.error();
        throw ExtractionError(QStringLiteral("Malformed document XML"));
    }
    return collector.text();
}

}
