/*
 * Encodes a dictionary as an XML property list of alternating key and base64 data elements inside
 * one plist and one dict, and decodes such a list strictly. The decoder accepts only that shape,
 * with white space alone between elements. It reports every problem as a PropertyListDecodingError
 * that names the record.
 */
#include "Indexing/BookmarkPropertyList.h"

#include "Indexing/PropertyListDecodingError.h"
#include "Model/ExtractionError.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace BookmarkPropertyList {
namespace {

// The property-list DOCTYPE that encode writes; decode passes over it without checking it.
const QString doctype = QStringLiteral(
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");

bool isXMLCharacter(QChar character)
{
    // Tab, line feed and carriage return are the only characters below U+0020 that XML 1.0 allows.
    return character.unicode() >= 0x20 || character == u'\t' || character == u'\n' || character == u'\r';
}

// Walks the document's elements strictly: only white space may stand between them, so a
// dictionary with stray text in it is damaged rather than half read.
class DictionaryReader {
public:
    DictionaryReader(const QByteArray &bytes, const QString &recordName)
        : m_reader(bytes)
        , m_recordName(recordName)
    {
    }

    Dictionary read()
    {
        expectElement(u"plist", QStringLiteral("it does not begin with <plist>"));
        expectElement(u"dict", QStringLiteral("its top level is not a dictionary"));
        Dictionary dictionary;
        // Each pass consumes one key and data pair; nextElement answering false means the end of
        // dict was reached.
        while (nextElement()) {
            if (m_reader.name() != u"key")
                fail(QStringLiteral("a <%1> stands where a <key> belongs").arg(m_reader.name()));
            const QString key = text();
            if (!nextElement() || m_reader.name() != u"data")
                fail(QStringLiteral("the value of \u201C%1\u201D is not data").arg(key));
            // A repeated key keeps its last value.
            dictionary[key] = data(text());
        }
        if (nextElement())
            fail(QStringLiteral("more than one value stands in <plist>"));
        // Draining the rest lets malformed bytes after the end of plist still surface through
        // failOnXMLError.
        while (!m_reader.atEnd())
            m_reader.readNext();
        failOnXMLError();
        return dictionary;
    }

private:
    // Moves to the next start element in the current element and answers true, or to the
    // current element's end and answers false.
    bool nextElement()
    {
        for (;;) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    fail(QStringLiteral("text stands between its elements"));
                break;
            // Invalid means a well-formedness error, which is reported with its line first;
            // reaching the end of the document inside an element counts as an early end.
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                failOnXMLError();
                fail(QStringLiteral("it ends early"));
            // Comments, processing instructions, the DTD and the document start are passed over.
            default:
                break;
            }
        }
    }

    void expectElement(QStringView name, const QString &failure)
    {
        if (!nextElement() || m_reader.name() != name)
            fail(failure);
    }

    QString text()
    {
        // ErrorOnUnexpectedElement turns a child element inside key or data into a reader error,
        // which failOnXMLError then raises.
        const QString content = m_reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        failOnXMLError();
        return content;
    }

    QByteArray data(const QString &base64)
    {
        QByteArray compact;
        // White space, such as the line breaks of wrapped base64, is dropped because
        // AbortOnBase64DecodingErrors rejects it. A non-Latin-1 character becomes a zero byte and
        // so fails the decode.
        for (const QChar character : base64) {
            if (!character.isSpace())
                compact.append(character.toLatin1());
        }
        const QByteArray::FromBase64Result result
            = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            fail(QStringLiteral("it holds data that is not base64"));
        return result.decoded;
    }

    void failOnXMLError()
    {
        if (!m_reader.hasError())
            return;
        QString message = m_reader.errorString();
        // The trailing period is chopped because fail ends the sentence with its own.
        if (message.endsWith(u'.'))
            message.chop(1);
        fail(QStringLiteral("it is not a well-formed XML property list (line %1: %2)")
                 .arg(m_reader.lineNumber())
                 .arg(message));
    }

    [[noreturn]] void fail(const QString &detail) const
    {
        // With recordName "Bookmarks" and detail "it ends early", the message reads "Could not
        // read Bookmarks: it ends early."
        throw PropertyListDecodingError(QStringLiteral("Could not read %1: %2.").arg(m_recordName, detail));
    }

    QXmlStreamReader m_reader;
    const QString m_recordName;
};

// A carriage return goes as a character reference: written as it stands, a reader would
// turn it into a line feed.
void writeText(QXmlStreamWriter &writer, const QString &text)
{
    // n carriage returns give n+1 pieces: "a\rb" gives "a" and "b", with &#13; written between
    // them.
    const QStringList pieces = text.split(u'\r');
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        if (index > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        writer.writeCharacters(pieces.at(index));
    }
}

}

QByteArray encode(const Dictionary &dictionary)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    // A negative indent indents with tabs; decode tolerates the white space this adds between
    // elements.
    writer.setAutoFormattingIndent(-1);
    writer.writeStartDocument();
    writer.writeDTD(doctype);
    writer.writeStartElement(QStringLiteral("plist"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("dict"));
    for (const auto &[key, value] : dictionary) {
        // XML 1.0 cannot carry other control characters even as references, so such a key is
        // refused rather than written unreadable. Values need no check, because base64 is plain
        // ASCII.
        if (!std::all_of(key.begin(), key.end(), isXMLCharacter)) {
            throw ExtractionError(
                QStringLiteral("The name \u201C%1\u201D holds a control character, which a property list cannot keep.")
                    .arg(key));
        }
        writer.writeStartElement(QStringLiteral("key"));
        writeText(writer, key);
        writer.writeEndElement();
        writer.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toBase64()));
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

Dictionary decode(const QByteArray &bytes, const QString &recordName)
{
    // Any failure throws, so a returned dictionary is always complete.
    return DictionaryReader(bytes, recordName).read();
}

}
