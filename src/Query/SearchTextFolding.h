#pragma once

#include <QString>

// Folds text for literal comparisons between what a person typed and the stored text
// (quoted phrases, the operands of a proximity): letter case and diacritics fold as in
// foldCaseAndDiacritics, and the typographic apostrophes and quotation marks fold to
// their ASCII forms, because people type "o'brien" for a document that says "O’Brien".
// Every other character stays itself, so "c++" and "$100" still compare exactly.
// Fold both sides with this one function: equal folds compare equal code unit by unit.
QString foldSearchText(const QString &text);
