#pragma once

struct DocumentRecord;
struct VerifiedFileContent;

// Whether a digest was taken of the revision the document row describes: the same size,
// and modification times less than a microsecond apart. Both times are doubles of
// seconds, so a nanosecond-exact match cannot be asked for; a microsecond is far below
// any real change and far above the rounding of a double near today's seconds.
bool isSameRevision(const VerifiedFileContent &content, const DocumentRecord &document);
