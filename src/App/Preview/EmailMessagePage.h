#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

class CancellationToken;

// The page the e-mail preview shows for an Outlook message file: the message's own HTML body
// with a header block above it, or a plain page of the header and Outlook's preview text
// when the file holds no readable body.
namespace EmailMessagePage {

// The header fields, the date already written for people (empty when unknown).
struct Header {
    QString subject;
    QString sender;
    QString recipients;
    QString dateSent;
    QString preview;
};

// A message file larger than this is not read.
inline constexpr qint64 largestMessageFile = 32 * 1024 * 1024;

// The page for the message file at path, with the converted pages' content-security policy
// first in its head; blocking, off the main thread. Throws the file's
// read error, ExtractionError for a file over largestMessageFile, and "Could not extract
// email content from this file." when it has neither a body nor a header.
QString extractEmailHTML(const QString &path, const CancellationToken &token);

// The header that Outlook's database holds for the message file at path; none outside a
// profile, without a database or without its row.
std::optional<Header> readMetadataHeader(const QString &path, const CancellationToken &token);

// body with the header block (when there is a header) inserted right after its body tag, or,
// without a body tag, inside a new page below the header block.
QString wrapEmailHTML(const std::optional<Header> &header, const QString &body);

// A plain page of the header and the preview text, line breaks kept.
QString plainTextFallback(const Header &header);

// A header value as page text: & < > and the double quote as entities.
QString escaped(const QString &value);

}
