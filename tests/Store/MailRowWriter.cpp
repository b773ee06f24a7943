/*
 * Implements MailRowWriter on a writable SQLiteConnection. insert and insertAll both go through
 * insertRow, which adds the mail_messages row and reads its id back with RETURNING. When asked, it
 * also adds the matching mail_content_fts row under the same rowid.
 */
#include "MailRowWriter.h"

#include "Model/MailMessage.h"

// The false flag opens the connection for writing, not read-only.
MailRowWriter::MailRowWriter(const QString &databasePath)
    : m_connection(databasePath, false)
{
}

qint64 MailRowWriter::insert(const MailMessage &message, bool withText) const
{
    return insertRow(message, withText);
}

QList<qint64> MailRowWriter::insertAll(const QList<MailMessage> &messages) const
{
    // If any row fails, withTransaction undoes the rows already inserted in this batch and the
    // error propagates.
    return m_connection.withTransaction([&] {
        QList<qint64> ids;
        for (const MailMessage &message : messages)
            ids.append(insertRow(message, true));
        return ids;
    });
}

qint64 MailRowWriter::insertRow(const MailMessage &message, bool withText) const
{
    const std::vector<SQLiteRow> inserted = m_connection.query(
        QStringLiteral("INSERT INTO mail_messages (account_id, graph_message_id, subject, sender_address,\n"
                       "    sender_name, recipient_addresses, body_preview, sent_at, received_at, folder_name,\n"
                       "    folder_id, has_attachments, attachment_count, web_link, change_key, last_indexed_at)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id;"),
        {message.accountId, message.graphMessageId, message.subject, message.senderAddress, message.senderName,
         message.recipientAddresses, message.bodyPreview, message.sentAt, message.receivedAt, message.folderName,
         message.folderId, message.hasAttachments ? 1 : 0, message.attachmentCount, message.webLink,
         message.changeKey, message.lastIndexedAt});
    // RETURNING yields exactly one row for a successful single-row insert, holding the new id.
    const qint64 id = inserted.front().int64(0);
    if (withText) {
        // The full-text row reuses the message id as its rowid so the two rows pair up; its sender
        // column joins name and address with a space, so an empty name leaves a leading space.
        m_connection.query(
            QStringLiteral("INSERT INTO mail_content_fts (rowid, subject, sender, body, recipients) "
                           "VALUES (?, ?, ?, ?, ?);"),
            {id, message.subject, message.senderName + u' ' + message.senderAddress, message.bodyContent,
             message.recipientAddresses});
    }
    return id;
}
