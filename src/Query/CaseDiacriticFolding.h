#pragma once

#include <QString>

// Folds text so that words compare without regard to case or diacritics, as the
// "en_US_POSIX" locale does: full Unicode case folding without language-specific
// rules (no Turkish dotless i), then removal of every non-spacing mark of the canonical
// decomposition. The result is in NFC, so equal folds compare equal code unit by code unit.
QString foldCaseAndDiacritics(const QString &text);
