/*
 * Builds the preview header's tags and labelled rows from a search result and whatever metadata,
 * slide count and message the caller passes in. tags and detailItems branch on the result's source
 * type: email results go to the message builders, every other result to the file builders. Each
 * builder appends an entry only when its value is present and non-empty, so the lists grow as the
 * pane model loads more. The two indexing-notes helpers only prefix the notes text.
 */
#include "App/Preview/PreviewHeaderContent.h"

#include "App/Preview/PreviewFileInfo.h"
#include "App/VeltoraColors.h"

namespace PreviewHeaderContent {

QList<PreviewMetadataTag> tags(const SearchResult &result, const FileMetadataSummary &metadata,
                               std::optional<qint64> slideCount, const std::optional<MailMessage> &mailMessage)
{
    // The branch looks only at the source type, so an email result whose message has not loaded
    // yet still takes the email path and gets only its date tag.
    if (result.sourceType == SearchSourceType::email)
        return emailTags(result, mailMessage);
    return fileTags(result, metadata, slideCount);
}

QList<PreviewMetadataTag> fileTags(const SearchResult &result, const FileMetadataSummary &metadata,
                                   std::optional<qint64> slideCount)
{
    // Tags keep this order: size, author, modified, created, last opened, structure. Size and
    // modification date are appended unconditionally, so a file always has at least these two
    // tags.
    QList<PreviewMetadataTag> tags;
    tags.append({QStringLiteral("doc.fill"), PreviewFileInfo::formattedSize(result.size), &VeltoraColors::success});
    if (metadata.author)
        tags.append({QStringLiteral("person.fill"), *metadata.author, &VeltoraColors::warning});
    tags.append({QStringLiteral("pencil"), PreviewFileInfo::formattedAbbreviatedDate(result.modifiedAt),
                 &VeltoraColors::error});
    if (metadata.createdAt)
        tags.append({QStringLiteral("calendar"), PreviewFileInfo::formattedAbbreviatedDate(*metadata.createdAt),
                     &VeltoraColors::info});
    if (metadata.lastOpenedAt)
        tags.append({QStringLiteral("clock"),
                     QStringLiteral("Opened ") + PreviewFileInfo::formattedAbbreviatedDate(*metadata.lastOpenedAt),
                     &VeltoraColors::purple});
    // structureLabel decides whether there is a page or slide label at all; the file type only
    // picks its symbol. For example "PPTX" lowers to "pptx" and takes rectangle.stack, while "pdf"
    // takes doc.text.magnifyingglass.
    if (const std::optional<QString> structure = PreviewFileInfo::structureLabel(metadata, slideCount)) {
        const QString type = result.fileType.toLower();
        const bool isPresentation = type == u"ppt" || type == u"pptx";
        tags.append({isPresentation ? QStringLiteral("rectangle.stack") : QStringLiteral("doc.text.magnifyingglass"),
                     *structure, &VeltoraColors::teal});
    }
    return tags;
}

QList<PreviewMetadataTag> emailTags(const SearchResult &result, const std::optional<MailMessage> &mailMessage)
{
    QList<PreviewMetadataTag> tags;
    // The date tag below comes from the result's modification time, not the message, so it is
    // present even when no message is loaded.
    if (const std::optional<QString> sender = emailSenderLabel(mailMessage))
        tags.append({QStringLiteral("person.fill"), *sender, &VeltoraColors::warning});
    tags.append({QStringLiteral("calendar"), PreviewFileInfo::formattedAbbreviatedDate(result.modifiedAt),
                 &VeltoraColors::info});
    if (mailMessage && !mailMessage->folderName.isEmpty())
        tags.append({QStringLiteral("tray"), mailMessage->folderName, &VeltoraColors::teal});
    if (mailMessage && mailMessage->hasAttachments)
        tags.append({QStringLiteral("paperclip"), QStringLiteral("Attachments"), &VeltoraColors::purple});
    return tags;
}

std::optional<QString> emailSenderLabel(const std::optional<MailMessage> &mailMessage)
{
    if (!mailMessage)
        return std::nullopt;
    // The name wins over the address; an empty name with address "x@y" gives "x@y".
    if (!mailMessage->senderName.isEmpty())
        return mailMessage->senderName;
    if (!mailMessage->senderAddress.isEmpty())
        return mailMessage->senderAddress;
    return std::nullopt;
}

QList<PreviewFileDetailItem> detailItems(const SearchResult &result, const FileMetadataSummary &metadata,
                                         const std::optional<MailMessage> &mailMessage)
{
    if (result.sourceType == SearchSourceType::email)
        return emailDetailItems(mailMessage);
    // removeIf drops every item whose label is exactly "Title", compared case-sensitively.
    QList<PreviewFileDetailItem> items = PreviewFileInfo::detailItems(result, metadata, false);
    items.removeIf([](const PreviewFileDetailItem &item) { return item.label == u"Title"; });
    return items;
}

QList<PreviewFileDetailItem> emailDetailItems(const std::optional<MailMessage> &mailMessage)
{
    QList<PreviewFileDetailItem> items;
    if (!mailMessage)
        return items;
    // Example: name "Ann" and address "x@y" give "Ann <x@y>"; an empty name gives "x@y"; an empty
    // address leaves the name, and when that is empty too there is no From row.
    const QString &name = mailMessage->senderName;
    const QString &address = mailMessage->senderAddress;
    QString sender = name;
    if (!address.isEmpty())
        sender = name.isEmpty() ? address : name + QStringLiteral(" <") + address + QLatin1Char('>');
    if (!sender.isEmpty())
        items.append({QStringLiteral("From"), sender});
    if (!mailMessage->recipientAddresses.isEmpty())
        items.append({QStringLiteral("To"), mailMessage->recipientAddresses});
    if (!mailMessage->folderName.isEmpty())
        items.append({QStringLiteral("Folder"), mailMessage->folderName});
    return items;
}

QString indexingNotesText(const QString &fileType, const QString &notes)
{
    // The comparison is case-insensitive, so "WPD" also gets the prefix; any other type returns
    // the notes unchanged.
    if (fileType.toLower() == u"wpd")
        return QStringLiteral("Search index: ") + notes;
    return notes;
}

QString indexingNotesAccessibleName(const QString &notes)
{
    // Unlike the visible text, the accessible name takes the same prefix whatever the file type.
    return QStringLiteral("Indexing notes: ") + notes;
}

}
