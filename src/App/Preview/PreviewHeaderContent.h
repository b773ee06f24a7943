#pragma once

#include "App/Preview/FileMetadataSummary.h"
#include "App/Preview/PreviewFileDetailItem.h"
#include "App/Preview/PreviewMetadataTag.h"
#include "Model/MailMessage.h"
#include "Model/SearchResult.h"

#include <QList>
#include <QString>

#include <optional>

// What the preview header shows of a result, from what the pane model has loaded so far:
// pure functions, so a value that arrives later only adds its tag or row. A missing value
// leaves its tag or row out; there are no placeholders.
namespace PreviewHeaderContent {

// The size, author, modification, creation and last-opened dates and the page or slide
// count of a file; the sender, date, folder and attachments of a message.
QList<PreviewMetadataTag> tags(const SearchResult &result, const FileMetadataSummary &metadata,
                               std::optional<qint64> slideCount, const std::optional<MailMessage> &mailMessage);
QList<PreviewMetadataTag> fileTags(const SearchResult &result, const FileMetadataSummary &metadata,
                                   std::optional<qint64> slideCount);
QList<PreviewMetadataTag> emailTags(const SearchResult &result, const std::optional<MailMessage> &mailMessage);

// The sender's name, else their address; nothing when both are empty or no message is loaded.
std::optional<QString> emailSenderLabel(const std::optional<MailMessage> &mailMessage);

// The labelled rows below the tags: From, To and Folder of a message; Subject, Keywords,
// Tags and Comment of a file (never its title, which the title row already names).
QList<PreviewFileDetailItem> detailItems(const SearchResult &result, const FileMetadataSummary &metadata,
                                         const std::optional<MailMessage> &mailMessage);
QList<PreviewFileDetailItem> emailDetailItems(const std::optional<MailMessage> &mailMessage);

// The indexing notes as the header writes them: a WordPerfect file's notes say that they
// are the search index's, since its preview shows a conversion of its own.
QString indexingNotesText(const QString &fileType, const QString &notes);
QString indexingNotesAccessibleName(const QString &notes);

}
