#pragma once

#include <QString>

#include <optional>

// A message cached by the retired cloud-mail feature. It lives only as a row of the
// store and in memory; it has no JSON form.
struct MailMessage {
    // The row id in the store; absent before the message was stored.
    std::optional<qint64> id;
    // The id of the MailAccount it came from.
    QString accountId;
    QString graphMessageId;
    QString subject;
    QString senderAddress;
    QString senderName;
    // The recipients' addresses in one text.
    QString recipientAddresses;
    QString bodyPreview;
    QString bodyContent;
    // Dates are seconds since 1970.
    double sentAt = 0;
    double receivedAt = 0;
    QString folderName;
    QString folderId;
    bool hasAttachments = false;
    qint64 attachmentCount = 0;
    QString webLink;
    // The service's version stamp of the message.
    QString changeKey;
    double lastIndexedAt = 0;

    friend bool operator==(const MailMessage &, const MailMessage &) = default;
};
