#pragma once

#include <QString>
#include <QStringList>

// The one canonical form of a list of file types, shared by the narrowing controls, the
// facet list and the AI request parser.
namespace FileTypeFilterNormalizer {

// Each type trimmed and upper-cased; empty texts and repeats dropped; sorted in the plain
// text order.
QStringList canonicalTypes(const QStringList &types);

// The plain text order of the search model: ascending by the code points of the
// canonically composed texts.
bool plainTextLess(const QString &a, const QString &b);

// Sorts in the plain text order.
void sortInPlainTextOrder(QStringList &texts);

}
