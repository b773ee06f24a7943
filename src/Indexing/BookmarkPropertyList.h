#pragma once

#include <QByteArray>
#include <QString>

#include <map>

// The folder permission file's format: an XML property list in Apple's format (version
// 1.0) whose top level is a dictionary from string to data, the data in base64. Only
// that shape is read or written; any other property list counts as damaged.
namespace BookmarkPropertyList {

using Dictionary = std::map<QString, QByteArray>;

// Throws ExtractionError for a key that XML 1.0 cannot carry (a control
// character other than tab, line feed and carriage return): written, it would make the
// whole file unreadable.
QByteArray encode(const Dictionary &dictionary);

// recordName reads in a sentence after "Could not read ": "the folder permission file".
// Throws PropertyListDecodingError for anything but such a dictionary: text that is not
// well-formed XML, another top level, a value other than data, data that is not base64.
// A key given twice keeps its last value.
Dictionary decode(const QByteArray &bytes, const QString &recordName);

}
