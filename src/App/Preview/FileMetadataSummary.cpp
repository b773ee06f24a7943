/*
 * Returns one shared summary whose fields are all missing or empty.
 */
#include "App/Preview/FileMetadataSummary.h"

const FileMetadataSummary &FileMetadataSummary::empty()
{
    static const FileMetadataSummary summary;
    return summary;
}
