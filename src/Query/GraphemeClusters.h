#pragma once

#include <QStringView>

#include <vector>

// The user-perceived characters (extended grapheme clusters) of the query language, by
// ICU's rules. Qt 6.4's QTextBoundaryFinder is not used here: it splits a surrogate
// pair after a Myanmar letter and joins a quotation mark with a following spacing mark
// only when something precedes the mark, so positions and phrase boundaries would
// depend on the text around them.
namespace GraphemeClusters {

// The characters of `text` in order, as views into it; the caller keeps `text` alive.
std::vector<QStringView> split(QStringView text);

}
