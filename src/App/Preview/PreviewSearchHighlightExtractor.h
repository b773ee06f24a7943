#pragma once

#include <QString>
#include <QStringList>

// The highlight terms a viewer paints. The search hands over its positive terms as typed;
// each viewer cleans them the same way and leaves out the term the find field already
// shows, so one word is never painted in two colours at once.
namespace PreviewSearchHighlightExtractor {

// Each term with NUL made a space, every run of white space one space and none at either
// end; empty terms dropped, then repeats (exact, case-sensitive) after the first.
QStringList normalizedHighlightTerms(const QStringList &terms);

// normalizedHighlightTerms without the terms that equal the normalised find query when
// letter case is ignored; all of them when the query is empty.
QStringList visibleHighlightTerms(const QStringList &terms, const QString &findQuery);

}
