#pragma once

#include <QByteArrayView>
#include <QString>

// The text of an OpenDocument file (.odt, .ods, .odp), read in-process from its
// content.xml: every paragraph and heading, the cells of tables and spreadsheets, the
// text boxes and speaker notes of presentations, comments, and text in notes. Tabs, line
// breaks, cell, row and paragraph ends keep words apart. Deleted text kept for tracked
// changes is left out, as are styles, settings and metadata.
namespace OpenDocumentTextReader {

// More text than the index keeps in any case: reading stops once this many code units
// are gathered.
inline constexpr qsizetype textUnitLimit = 16'777'216;

// Reads the archive at path with ZIPReader. Throws what ZIPReader::entries throws,
// ExtractionError "No content in OpenDocument archive" when content.xml is absent or
// unreadable, and XMLParseError (or ExtractionError "Malformed document XML") when it is
// not well-formed.
QString text(const QString &path);

// The text of one content.xml. Throws as text() does for the XML.
QString textOfContent(QByteArrayView contentXML);

}
