#pragma once

#include <QString>

// Writes the Word documents the preview's bench and tour show: a lease with a centred
// title, numbered clause headings, justified prose, a bordered rent table and a signature
// line, in hand-written WordprocessingML. clauses sets the length (about 120 words each);
// tag is written into the title, so two documents of a run differ.
namespace PreviewDocxWriter {

bool writeLease(const QString &path, int clauses, const QString &tag = QString());

}
