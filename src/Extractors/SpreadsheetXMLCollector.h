#pragma once

#include "Extractors/XMLEventHandler.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Gathers what a workbook's parts hold, one part at a time: the shared-string table
// (every string item, its rich-text runs and phonetic readings joined without
// separators), or the cells of worksheets, each cell's text followed by a tab and each
// row by a line feed. A cell of type "s" stands for the shared string its value indexes;
// any other cell for its value as written (a number's literal, a formula's cached result,
// an inline string's text); formulas themselves are never read. Elements are matched by
// local name (the part after the last ":").
//
// Two limits, over the collector's whole life (a cells collector reads every worksheet
// of a workbook): valueCharacterLimit characters gathered into string items and cell
// values, and textByteLimit UTF-8 bytes of cell text. Reaching either marks the
// collector truncated and aborts the parse at once; later parts are not read.
class SpreadsheetXMLCollector final : public XMLEventHandler {
public:
    enum class Mode { sharedStrings, cells };

    static constexpr qint64 valueCharacterLimit = 4'194'304;
    static constexpr qint64 textByteLimit = 4'194'304;

    SpreadsheetXMLCollector(Mode mode, QStringList sharedStrings);

    // Parses one part, unless the collector is already truncated. Throws the parser's
    // XMLParseError, or ExtractionError "Malformed spreadsheet XML" when it gives none,
    // for a part that is not well-formed; the collector's own abort is no failure.
    void consume(QByteArrayView part);

    // Shared-strings mode: the string items, in order.
    const QStringList &strings() const { return m_strings; }
    QStringList takeStrings() { return std::move(m_strings); }
    // Cells mode: the cell text.
    const QString &text() const { return m_text; }
    bool isTruncated() const { return m_isTruncated; }

    void didStartElement(QByteArrayView name, XMLEventParser &parser) override;
    void didEndElement(QByteArrayView name, XMLEventParser &parser) override;
    void foundCharacters(QByteArrayView characters, XMLEventParser &parser) override;

private:
    // The parser splits character data where it likes (where ASCII ends, for one), which
    // would cut a letter from its accent and count both as characters; the data of one
    // element is gathered and counted as a whole, or in large pieces.
    static constexpr qsizetype pendingFlushSize = 65'536;

    void flushPendingCharacters(XMLEventParser &parser);
    void endCell(XMLEventParser &parser);
    QString cellText() const;
    void truncate(XMLEventParser &parser);

    Mode m_mode;
    QStringList m_sharedStrings;
    QStringList m_strings;
    QString m_text;
    bool m_isTruncated = false;
    qint64 m_count = 0;
    QByteArray m_cellType;
    QString m_value;
    bool m_collecting = false;
    qint64 m_textBytes = 0;
    QByteArray m_pendingCharacters;
};
