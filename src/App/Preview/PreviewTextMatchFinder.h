#pragma once

#include "PreviewTextRange.h"

#include "Support/CancellationToken.h"

#include <QList>
#include <QString>

// Where a find query or a highlight term occurs in a shown text, the one rule every viewer
// uses: letter case and diacritics ignored, and only occurrences that begin a word, so
// "contract" is found in "contractor" but "act" is not found in "contract".
namespace PreviewTextMatchFinder {

// The occurrences of the trimmed query, ascending and never overlapping. An occurrence
// begins a word when the user-perceived character before it does not start with a letter,
// a number or "_". A cancelled token gives no ranges at all: a superseded scan's partial
// result must not be mistaken for the whole.
QList<PreviewTextRange> matchRanges(const QString &text, const QString &query,
                                    const CancellationToken &token = CancellationToken::current());

}
