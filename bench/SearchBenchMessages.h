#pragma once

#include "Model/IndexPersistenceOperation.h"

#include <QStringList>

// A deterministic mailbox of the same firm as message files on disk (.eml, .emlx and
// Outlook message files), stored as the extractors store them: the Subject, From, To, Cc
// and Date lines, then a body of about 4 KB, joined by single spaces. Senders and
// recipients are drawn from a few hundred people, many with names outside ASCII; some
// bodies quote an earlier message with its own From and To lines, and Outlook's files give
// names without addresses.
namespace SearchBenchMessages {

// The upsert of message file `index`; its dates are counted back from `newest` (seconds
// since 1970).
IndexPersistenceOperation message(int index, double newest);

// from: and to: queries of the people in the mailbox, each typed as a person would (one
// without its diacritics), with a word query of the subjects among them for comparison.
QStringList queries();

}
