#pragma once

#include "Support/CancellationToken.h"

#include <QString>
#include <QStringList>

#include <optional>

// The page of a PDF on which a search result's passage stands, so the viewer can open there.
namespace PreviewPassageLocator {

// The 0-based index of the first page whose text holds the passage, letter case, diacritics
// and the run lengths of white space ignored. The passage's cut ends ("…" and white space)
// are trimmed first, as an excerpt carries them; three full stops stay. None for a passage
// that is nothing but such ends, and for a cancelled token.
std::optional<qsizetype> pageIndex(const QString &passage, const QStringList &pageTexts,
                                   const CancellationToken &token = CancellationToken::current());

}
