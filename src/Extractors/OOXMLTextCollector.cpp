/*
 * Collects readable text from the event stream of an Office Open XML part. It keeps the characters
 * inside "t" elements, adds a tab for "tab" elements and table cell ends, and adds a line break
 * for "br", "cr", paragraph ends and row ends. Character data is buffered and flushed before each
 * element event, so the output keeps document order. Each append counts characters with a reused
 * ICU character break iterator and keeps only what fits the remaining room. Once the limit is
 * reached, it marks the text truncated and stops the parser.
 */
#include "Extractors/OOXMLTextCollector.h"

#include "Extractors/XMLEventParser.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <limits>

namespace {

// The name after its last non-empty ":"-separated piece; a name of colons only stays
// as it is.
QByteArrayView localName(QByteArrayView name)
{
    // For example, "w:t" gives "t", and "w:t:" ignores the trailing colon and also gives "t". A
    // plain "t" has no colon, so colon is -1 and the whole name is kept.
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == ':')
        --end;
    if (end == 0)
        return name;
    const qsizetype colon = name.first(end).lastIndexOf(':');
    return name.sliced(colon + 1, end - colon - 1);
}

// Below U+0300 nothing combines with its neighbour except CR LF, so such text has one
// character per code unit and needs no boundary analysis.
bool hasOneUnitPerCharacter(QStringView text)
{
    // Surrogates lie above U+0300, so any text with characters outside the Basic Multilingual
    // Plane takes the ICU path.
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x300 && unit != u'\r'; });
}

}

void OOXMLTextCollector::BreakIteratorCloser::operator()(UBreakIterator *iterator) const
{
    ubrk_close(iterator);
}

OOXMLTextCollector::PrefixLength OOXMLTextCollector::prefixOfCharacters(QStringView text, qint64 limit)
{
    if (hasOneUnitPerCharacter(text)) {
        // For example, 10 ASCII units with a limit of 4 give {4, 4}.
        const qsizetype units = std::min<qint64>(text.size(), limit);
        return {units, units};
    }
    UErrorCode status = U_ZERO_ERROR;
    // Opened once and pointed at each piece in turn: opening costs more than a short
    // piece's whole analysis.
    if (!m_characters)
        m_characters.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    // ICU takes an int32_t length, so longer text is analysed only up to that many units.
    const auto length = static_cast<int32_t>(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max()));
    if (m_characters && U_SUCCESS(status))
        ubrk_setText(m_characters.get(), reinterpret_cast<const UChar *>(text.utf16()), length, &status);
    if (U_FAILURE(status) || !m_characters) {
        // Without break data, code points stand in for characters.
        qsizetype units = 0;
        qint64 characters = 0;
        while (units < text.size() && characters < limit) {
            // The fallback counts a surrogate pair as one character; a high surrogate at the very
            // end counts alone.
            units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
            ++characters;
        }
        return {units, characters};
    }
    qsizetype units = 0;
    qint64 characters = 0;
    // Each boundary ends one character, and units becomes that boundary's offset. For example,
    // "e", U+0301, "x" with a limit of 1 stops at 2 units and one character, so the accent is
    // never split off.
    while (characters < limit) {
        const int32_t next = ubrk_next(m_characters.get());
        if (next == UBRK_DONE)
            break;
        units = next;
        ++characters;
    }
    return {units, characters};
}

void OOXMLTextCollector::didStartElement(QByteArrayView name, XMLEventParser &parser)
{
    // Flushing first keeps buffered text ahead of the tab or break that this element adds.
    flushPendingText(parser);
    const QByteArrayView local = localName(name);
    if (local == "t")
        m_inText = true;
    else if (local == "tab")
        append(u"\t", parser);
    else if (local == "br" || local == "cr")
        append(u"\n", parser);
}

void OOXMLTextCollector::didEndElement(QByteArrayView name, XMLEventParser &parser)
{
    flushPendingText(parser);
    const QByteArrayView local = localName(name);
    if (local == "t")
        m_inText = false;
    else if (local == "p" || local == "tr")
        append(u"\n", parser);
    else if (local == "tc")
        append(u"\t", parser);
}

void OOXMLTextCollector::foundCharacters(QByteArrayView characters, XMLEventParser &parser)
{
    if (!m_inText)
        return;
    // Consecutive character callbacks reach append as one piece; flushing at pendingTextFlushSize
    // keeps the buffer bounded.
    m_pendingText.append(QString::fromUtf8(characters));
    if (m_pendingText.size() >= pendingTextFlushSize)
        flushPendingText(parser);
}

void OOXMLTextCollector::flushPendingText(XMLEventParser &parser)
{
    if (m_pendingText.isEmpty())
        return;
    append(m_pendingText, parser);
    m_pendingText.clear();
}

void OOXMLTextCollector::append(QStringView piece, XMLEventParser &parser)
{
    // Clamped to 0, so a count that has already reached the limit passes a limit of 0 and nothing
    // more is kept.
    const qint64 room = std::max<qint64>(0, textCharacterLimit - m_textLength);
    const PrefixLength taken = prefixOfCharacters(piece, room);
    // Only the counted prefix is kept, so the text never passes the limit and a character is never
    // cut in two.
    m_text.append(piece.first(taken.units));
    m_textLength += taken.characters;
    // Reaching the limit exactly also marks the text truncated and stops the parser.
    if (m_textLength >= textCharacterLimit) {
        m_isTruncated = true;
        parser.abortParsing();
    }
}
