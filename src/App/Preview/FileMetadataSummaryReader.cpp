/*
 * Builds a summary starting from the empty one. Dates, tags and the kind come from the file
 * system's values, and the rest from the document's own metadata. The text fields are then
 * normalised through FileMetadataValueRules.
 */
#include "App/Preview/FileMetadataSummaryReader.h"

#include "App/Preview/FileMetadataValue.h"

namespace FileMetadataSummaryReader {

FileMetadataSummary read(const QString &path, const Sources &sources)
{
    using namespace FileMetadataValueRules;
    FileMetadataSummary summary = FileMetadataSummary::empty();
    if (const std::optional<FileResourceValues> values = sources.resourceValues(path)) {
        summary.createdAt = values->creationDate;
        summary.lastOpenedAt = values->contentAccessDate;
        summary.finderTags = values->tagNames.value_or(QStringList());
        summary.kind = values->localizedTypeDescription;
    }
    const FileMetadataItem item = sources.item(path);
    summary.author = firstNonEmptyText(item.authors);
    summary.title = nonEmptyText(item.title);
    summary.subject = nonEmptyText(item.subject);
    summary.finderComment = nonEmptyText(item.comment);
    summary.keywords = textList(item.keywords);
    // A count of zero or below is dropped, and a count stored as text, such as "12", is parsed
    // first.
    if (const std::optional<qint64> pages = integer(item.numberOfPages); pages && *pages > 0)
        summary.pageCount = pages;
    // Tags and keywords are trimmed, empty entries are dropped, and duplicates are removed
    // ignoring case, keeping the first spelling.
    summary.finderTags = orderedUnique(summary.finderTags);
    summary.keywords = orderedUnique(summary.keywords);
    return summary;
}

}
