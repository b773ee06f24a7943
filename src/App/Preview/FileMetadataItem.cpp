/*
 * Reads the metadata a document carries inside itself, picking a reader by the lower-cased file
 * extension: Poppler for PDF, the docProps parts of an Office Open XML archive, or meta.xml of an
 * OpenDocument archive. The archive readers take only the named parts out of the ZIP and feed them
 * to PropertyCollector, an XML event handler that gathers the text of chosen elements and the
 * values of chosen attributes. Each reader fills the item field by field, and a field it cannot
 * find stays absent. The file manager comment is read before any of this, so it is kept whatever
 * the document readers do.
 */
#include "App/Preview/FileMetadataItem.h"

#include "App/Preview/FileExtendedAttribute.h"
#include "Extractors/XMLEventHandler.h"
#include "Extractors/XMLEventParser.h"
#include "Extractors/ZIPReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>

#include <exception>
#include <memory>
#include <mutex>

namespace {

// Extensions are compared after lower-casing, so DOCX and docx both match.
const QStringList officeOpenXMLTypes {"docx", "docm", "dotx", "xlsx", "xlsm", "pptx", "pptm", "ppsx", "potx"};
const QStringList openDocumentTypes {"odt", "ods", "odp", "odg", "ott", "ots", "otp"};

// The text of every element whose name (without its prefix) is asked for, one entry per
// occurrence, and the attributes asked for on any element.
class PropertyCollector final : public XMLEventHandler {
public:
    // Elements are named by local name, without a prefix; attributes by their full name as
    // written, such as meta:page-count.
    PropertyCollector(QStringList elements, QList<QByteArray> attributes)
        : m_elements(std::move(elements))
        , m_attributes(std::move(attributes))
    {
    }

    QStringList texts(const QString &element) const { return m_texts.value(element); }
    std::optional<QString> attribute(const QByteArray &name) const
    {
        const auto found = m_attributeValues.constFind(name);
        return found == m_attributeValues.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }

    void didStartElement(QByteArrayView name, XMLEventParser &parser) override
    {
        // Attributes are looked for on every element start, and a later element with the same
        // attribute replaces the earlier value.
        for (const QByteArray &attributeName : m_attributes) {
            if (const std::optional<QByteArrayView> value = parser.attribute(attributeName))
                m_attributeValues.insert(attributeName, QString::fromUtf8(*value));
        }
        const QString local = localName(name);
        // Only one wanted element is collected at a time.
        if (m_open.isEmpty() && m_elements.contains(local)) {
            m_open = local;
            m_text.clear();
        }
    }

    void didEndElement(QByteArrayView name, XMLEventParser &) override
    {
        if (!m_open.isEmpty() && localName(name) == m_open) {
            // Characters are gathered as raw bytes and decoded from UTF-8 only when the element
            // closes, so a multibyte character split across two character events stays whole. Each
            // occurrence adds one entry.
            m_texts[m_open].append(QString::fromUtf8(m_text));
            m_open.clear();
        }
    }

    void foundCharacters(QByteArrayView characters, XMLEventParser &) override
    {
        if (!m_open.isEmpty())
            m_text.append(characters);
    }

private:
    // dc:title gives title; a name without a colon is already local.
    static QString localName(QByteArrayView name)
    {
        const qsizetype colon = name.indexOf(':');
        return QString::fromUtf8(colon < 0 ? name : name.sliced(colon + 1));
    }

    QStringList m_elements;
    QList<QByteArray> m_attributes;
    QHash<QString, QStringList> m_texts;
    QHash<QByteArray, QString> m_attributeValues;
    QString m_open;
    QByteArray m_text;
};

// A damaged part gives what was read before the damage.
void parse(const QByteArray &part, PropertyCollector &collector)
{
    // An empty part is not parsed, and the collector then reports no texts.
    if (part.isEmpty())
        return;
    XMLEventParser parser;
    parser.parse(part, collector);
}

// Only the first occurrence counts; with none, the value stays absent.
FileMetadataValue single(const QStringList &texts)
{
    if (texts.isEmpty())
        return {};
    return texts.first();
}

// One keywords text holds several, separated by commas or semicolons.
FileMetadataValue splitKeywords(const FileMetadataValue &value)
{
    // Anything but a single text, such as a list or an absent value, passes through unchanged.
    const QString *text = std::get_if<QString>(&value);
    if (!text)
        return value;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    // "a, b;c" gives "a", " b" and "c"; orderedUnique in the summary reader trims them and drops
    // empty entries later.
    return text->split(separators);
}

ZIPReader::Entries readParts(const QString &path, const QStringList &names)
{
    // Only entries whose names are in the list are read from the archive.
    return ZIPReader::entries(path, [&names](const QString &name) { return names.contains(name); });
}

void readOfficeOpenXML(const QString &path, FileMetadataItem &item)
{
    const QString core = QStringLiteral("docProps/core.xml");
    const QString app = QStringLiteral("docProps/app.xml");
    const ZIPReader::Entries parts = readParts(path, {core, app});

    // The names are local, so dc:creator, dc:title, dc:subject and cp:keywords match without their
    // prefixes.
    PropertyCollector properties({"creator", "title", "subject", "keywords"}, {});
    parse(parts.value(core), properties);
    item.authors = single(properties.texts("creator"));
    item.title = single(properties.texts("title"));
    item.subject = single(properties.texts("subject"));
    item.keywords = splitKeywords(single(properties.texts("keywords")));

    // Pages is kept as text here; integer() parses it when the summary is built.
    PropertyCollector statistics({"Pages"}, {});
    parse(parts.value(app), statistics);
    item.numberOfPages = single(statistics.texts("Pages"));
}

void readOpenDocument(const QString &path, FileMetadataItem &item)
{
    const QString meta = QStringLiteral("meta.xml");
    const ZIPReader::Entries parts = readParts(path, {meta});
    // The page count is an attribute of the statistics element, looked up by its prefixed name.
    PropertyCollector properties({"initial-creator", "creator", "title", "subject", "keyword"}, {"meta:page-count"});
    parse(parts.value(meta), properties);
    // The one who began the document first, then the one who saved it last.
    item.authors = properties.texts("initial-creator") + properties.texts("creator");
    item.title = single(properties.texts("title"));
    item.subject = single(properties.texts("subject"));
    // Each keyword element is already one entry, so nothing is split; with none, keywords stays
    // absent.
    if (const QStringList keywords = properties.texts("keyword"); !keywords.isEmpty())
        item.keywords = keywords;
    if (const std::optional<QString> pages = properties.attribute("meta:page-count"))
        item.numberOfPages = *pages;
}

// Drops every message Poppler reports.
void ignorePopplerMessage(const std::string &, void *)
{
}

FileMetadataValue text(const poppler::ustring &value)
{
    // An empty string leaves the field absent rather than holding empty text.
    const poppler::byte_array bytes = value.to_utf8();
    if (bytes.empty())
        return {};
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

void readPDF(const QString &path, FileMetadataItem &item)
{
    // Poppler reports every repair of a damaged file on standard error.
    static std::once_flag quiet;
    // call_once installs the handler once per process, even when several metadata threads open
    // PDFs at the same time.
    std::call_once(quiet, [] { poppler::set_debug_error_function(ignorePopplerMessage, nullptr); });
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    // A file Poppler cannot open gives no page count and no fields.
    if (!document)
        return;
    item.numberOfPages = qint64(document->pages());
    // A locked document still gives its page count, but its information fields are not read.
    if (document->is_locked())
        return;
    item.authors = text(document->get_author());
    item.title = text(document->get_title());
    item.subject = text(document->get_subject());
    item.keywords = splitKeywords(text(document->get_keywords()));
}

}

FileMetadataItem FileMetadataItem::read(const QString &path)
{
    FileMetadataItem item;
    // The comment is read before the type check, so a folder or a file of another kind still gets
    // it.
    if (const std::optional<QByteArray> comment = FileExtendedAttribute::read(path, FileExtendedAttribute::comment))
        item.comment = QString::fromUtf8(*comment);
    const QFileInfo file(path);
    if (!file.isFile())
        return item;
    const QString type = file.suffix().toLower();
    try {
        if (type == u"pdf")
            readPDF(path, item);
        else if (officeOpenXMLTypes.contains(type))
            readOfficeOpenXML(path, item);
        else if (openDocumentTypes.contains(type))
            readOpenDocument(path, item);
    } catch (const std::exception &) {
        // An archive the reader refuses, or a module that cannot load, leaves the document's
        // own attributes absent; what lies beside it stays.
    }
    return item;
}
