/*
 * Turns a stored document record into a row of the failed-files window, and picks which error
 * sentence that row shows.
 */
#include "App/Views/FailedFiles/FailedFileItem.h"

std::optional<FailedFileItem> FailedFileItem::from(const DocumentRecord &record)
{
    if (!record.id)
        return std::nullopt;
    FailedFileItem item;
    item.id = *record.id;
    item.fileName = record.fileName;
    item.path = record.path;
    item.fileType = record.fileType;
    // A failed record stored without a message still gets a sentence to show.
    item.errorMessage = record.errorMessage.value_or(QStringLiteral("Unknown error"));
    return item;
}

QString FailedFileItem::errorText() const
{
    if (const QString *message = retryStatus.failureMessage(); message && *message != errorMessage)
        return QStringLiteral("Retry: ") + *message;
    return errorMessage;
}
