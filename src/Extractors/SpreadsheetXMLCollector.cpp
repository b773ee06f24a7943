/*
 * Handles XMLEventParser's events for one workbook part at a time, keeping its text, counters and
 * truncation flag across parts. The start of an "si" or "c" element clears the current value and
 * records its t attribute, while "t" and "v" switch character gathering on and off. Character data
 * is buffered and flushed into the value at each element boundary, or whenever pendingFlushSize
 * bytes are waiting. The end of an element appends a finished string item or, in cells mode, a
 * cell's text and tab or a row's line feed.
 */
#include "Extractors/SpreadsheetXMLCollector.h"

#include "Extractors/CharacterPrefix.h"
#include "Extractors/XMLEventParser.h"
#include "Model/ExtractionError.h"

#include <limits>
#include <optional>

namespace {

QByteArrayView localName(QByteArrayView name)
{
    // The part after the last colon, or the whole name when there is none, since lastIndexOf then
    // gives -1: "x:row" and "row" both give "row".
    return name.sliced(name.lastIndexOf(':') + 1);
}

// A decimal integer with an optional sign and nothing else; none when the text is not
// one or does not fit.
std::optional<qint64> decimalInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // Stops before value * 10 + 9 could pass the qint64 maximum; "+" alone or an empty text
        // gives none, and "-0" gives 0.
        if (unit < u'0' || unit > u'9' || value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + (unit - u'0');
    }
    return negative ? -value : value;
}

qint64 utf8Length(QStringView text)
{
    qint64 length = 0;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // A surrogate is half of a four-byte sequence.
        length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : QChar::isSurrogate(unit) ? 2 : 3;
    }
    return length;
}

}

SpreadsheetXMLCollector::SpreadsheetXMLCollector(Mode mode, QStringList sharedStrings)
    : m_mode(mode)
    , m_sharedStrings(std::move(sharedStrings))
{
}

void SpreadsheetXMLCollector::consume(QByteArrayView part)
{
    if (m_isTruncated)
        return;
    XMLEventParser parser;
    // A parse that returns false because truncate aborted it counts as a finished part, not an
    // error.
    if (parser.parse(part, *this) || m_isTruncated)
        return;
    if (parser.error())
        throw *parser.error();
    throw ExtractionError(QStringLiteral("Malformed spreadsheet XML"));
}

void SpreadsheetXMLCollector::didStartElement(QByteArrayView name, XMLEventParser &parser)
{
    // Flushing before each element keeps one element's characters from being counted with the
    // next, and completes the value before endCell or the string item reads it.
    flushPendingCharacters(parser);
    const QByteArrayView local = localName(name);
    if (local == "si" || local == "c") {
        m_value.clear();
        m_cellType = parser.attribute("t").value_or(QByteArrayView()).toByteArray();
    } else if (local == "t" || local == "v") {
        m_collecting = true;
    }
}

void SpreadsheetXMLCollector::didEndElement(QByteArrayView name, XMLEventParser &parser)
{
    flushPendingCharacters(parser);
    // The flush above may itself have reached the character limit; after that, no cell, row or
    // string item is added.
    if (m_isTruncated)
        return;
    const QByteArrayView local = localName(name);
    if (local == "t" || local == "v")
        m_collecting = false;
    if (m_mode == Mode::cells) {
        if (local == "c") {
            endCell(parser);
        } else if (local == "row") {
            m_text.append(u'\n');
            // The line feed counts as one UTF-8 byte toward textByteLimit, but it does not trigger
            // truncation by itself.
            ++m_textBytes;
        }
    } else if (local == "si") {
        m_strings.append(m_value);
    }
}

void SpreadsheetXMLCollector::foundCharacters(QByteArrayView characters, XMLEventParser &parser)
{
    if (!m_collecting)
        return;
    m_pendingCharacters.append(characters);
    if (m_pendingCharacters.size() >= pendingFlushSize)
        flushPendingCharacters(parser);
}

void SpreadsheetXMLCollector::flushPendingCharacters(XMLEventParser &parser)
{
    if (m_pendingCharacters.isEmpty() || m_isTruncated)
        return;
    const QString piece = QString::fromUtf8(m_pendingCharacters);
    m_pendingCharacters.clear();
    // Only the part of the piece that fits under valueCharacterLimit goes into the value; m_count
    // grows by the characters taken, and the parse is aborted once m_count reaches the limit.
    const CharacterPrefix taken = CharacterPrefix::of(piece, valueCharacterLimit - m_count);
    m_value.append(QStringView(piece).first(taken.units));
    m_count += taken.characters;
    if (m_count >= valueCharacterLimit)
        truncate(parser);
}

QString SpreadsheetXMLCollector::cellText() const
{
    if (m_cellType != "s")
        return m_value;
    const std::optional<qint64> index = decimalInteger(m_value);
    // A reference that is not a decimal integer, or that lies outside the table, gives empty text:
    // with two shared strings, the values "2" and "-1" are empty and "1" gives the second string.
    if (!index || *index < 0 || *index >= m_sharedStrings.size())
        return QString();
    return m_sharedStrings.at(qsizetype(*index));
}

void SpreadsheetXMLCollector::endCell(XMLEventParser &parser)
{
    const QString text = cellText();
    const CharacterPrefix taken = CharacterPrefix::of(text, textByteLimit - m_textBytes);
    const QStringView kept = QStringView(text).first(taken.units);
    m_text.append(kept);
    m_text.append(u'\t');
    // The tab counts as one byte, and the kept text's bytes come from utf8Length, so a cell
    // holding "é" adds 3 to m_textBytes.
    m_textBytes += utf8Length(kept) + 1;
    if (m_textBytes >= textByteLimit)
        truncate(parser);
}

void SpreadsheetXMLCollector::truncate(XMLEventParser &parser)
{
    m_isTruncated = true;
    parser.abortParsing();
}
