#include "Extractors/HTMLTextReader.h"

#include "Extractors/ExtractorModule.h"
#include "Extractors/HTMLEventHandler.h"
#include "Extractors/MIMECharset.h"
#include "Model/ExtractionError.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace HTMLTextReader {
namespace {

// Where the Web's encoding rules look for a meta charset.
constexpr qsizetype charsetPrescanLength = 1024;

// Elements that begin and end a block of their own, so their text never runs into the
// text around them. Sorted for binary search.
constexpr std::array<std::string_view, 53> blockElements {
    "address", "article", "aside", "blockquote", "body", "br", "button", "caption", "center", "dd", "details",
    "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frame", "h1", "h2",
    "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "legend", "li", "main", "menu",
    "nav", "ol", "option", "p", "pre", "section", "select", "summary", "table", "td", "textarea", "th", "title",
    "tr", "ul",
};
static_assert(std::is_sorted(blockElements.begin(), blockElements.end()));

bool isBlockElement(QByteArrayView name)
{
    return std::binary_search(blockElements.begin(), blockElements.end(), std::string_view(name.data(), name.size()));
}

bool isSkippedElement(QByteArrayView name)
{
    return name == "script" || name == "style";
}

// The letters, digits and punctuation of charset labels ("windows-1251", "x-mac_roman").
bool isLabelCharacter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= '0' && character <= '9') || character == '-'
        || character == '_' || character == '.' || character == ':';
}

// The charset label a meta element gives within the first bytes, in either form:
// <meta charset="x"> or <meta http-equiv="Content-Type" content="text/html; charset=x">.
std::optional<QByteArray> declaredCharset(QByteArrayView bytes)
{
    const QByteArray head = bytes.first(std::min(bytes.size(), charsetPrescanLength)).toByteArray().toLower();
    qsizetype meta = 0;
    while ((meta = head.indexOf("<meta", meta)) >= 0) {
        const qsizetype end = head.indexOf('>', meta);
        const QByteArrayView tag = QByteArrayView(head).sliced(meta, (end < 0 ? head.size() : end) - meta);
        meta += 5;
        const qsizetype charset = tag.indexOf("charset");
        if (charset < 0)
            continue;
        qsizetype at = charset + 7;
        while (at < tag.size() && (tag[at] == ' ' || tag[at] == '=' || tag[at] == '"' || tag[at] == '\''))
            ++at;
        qsizetype stop = at;
        while (stop < tag.size() && isLabelCharacter(tag[stop]))
            ++stop;
        if (stop > at)
            return tag.sliced(at, stop - at).toByteArray();
    }
    return std::nullopt;
}

QString decodeUTF16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    if (bytes.size() % 2 != 0)
        bytes.chop(1);
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// A cut at the last byte below 0x40 splits no character in UTF-8 or in any of the Web's
// multi-byte sets: their lead and trail bytes all lie at or above 0x40.
QByteArrayView withoutCutCharacter(QByteArrayView bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && static_cast<unsigned char>(bytes[end - 1]) >= 0x40)
        --end;
    return end > 0 ? bytes.first(end) : bytes;
}

QString decodeDeclaredOrGuessed(QByteArrayView bytes)
{
    if (std::optional<QByteArray> label = declaredCharset(bytes)) {
        // A page that can state its charset in ASCII is no UTF-16 page, whatever it says.
        if (!label->startsWith("utf-16")) {
            if (std::optional<QString> text = MIMECharset::decode(bytes, *label))
                return *text;
        }
    }
    return MIMECharset::decodeGuessing(bytes);
}

class Collector final : public HTMLEventHandler {
public:
    explicit Collector(qsizetype unitLimit)
        : text(unitLimit)
    {
    }

    void didStartElement(QByteArrayView name) override
    {
        if (isSkippedElement(name))
            ++m_skippedDepth;
        else if (isBlockElement(name))
            text.appendSpace();
    }

    void didEndElement(QByteArrayView name) override
    {
        if (isSkippedElement(name))
            m_skippedDepth = std::max(0, m_skippedDepth - 1);
        else if (isBlockElement(name))
            text.appendSpace();
    }

    void foundCharacters(QByteArrayView characters) override
    {
        if (m_skippedDepth == 0)
            text.append(QString::fromUtf8(characters));
    }

    bool hasEnough() const override { return text.isFull(); }

    IndexTextBuilder text;

private:
    int m_skippedDepth = 0;
};

}

QString decode(QByteArrayView bytes, bool truncated)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.sliced(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = decodeUTF16(bytes.sliced(2), QStringConverter::Utf16LE);
    else if (bytes.startsWith("\xFE\xFF"))
        text = decodeUTF16(bytes.sliced(2), QStringConverter::Utf16BE);
    else
        text = decodeDeclaredOrGuessed(truncated ? withoutCutCharacter(bytes) : bytes);
    if (text.contains(QChar(u'\0')))
        throw ExtractionError(QStringLiteral("Unsupported text encoding or binary content"));
    return text;
}

IndexTextBuilder read(QByteArrayView bytes, bool truncated, qsizetype unitLimit)
{
    const QByteArray document = decode(bytes, truncated).toUtf8();
    Collector collector(unitLimit);
    if (document.isEmpty())
        return std::move(collector.text);

    const auto parse = ExtractorModule::xml.function<HTMLEventHandler::Parser>(HTMLEventHandler::parserSymbol);
    parse(document, collector);
    return std::move(collector.text);
}

}
