/*
 * Compares a digest's file revision with a document row. The nanoseconds are added to the seconds
 * as a fraction: 100 s and 250000000 ns give 100.25. Sizes must match exactly.
 */
#include "Store/SameRevision.h"

#include "Model/DocumentRecord.h"
#include "Model/VerifiedFileContent.h"

#include <cmath>

bool isSameRevision(const VerifiedFileContent &content, const DocumentRecord &document)
{
    const OCRFileRevision &file = content.revision.file;
    const double modified = static_cast<double>(file.modifiedSeconds)
                            + static_cast<double>(file.modifiedNanoseconds) / 1'000'000'000.0;
    return file.size == document.size && std::abs(document.modifiedAt - modified) < 1e-6;
}
