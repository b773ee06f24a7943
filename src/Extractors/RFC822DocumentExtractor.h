#pragma once

#include "Extractors/DocumentExtractor.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>

// Single e-mail messages stored as files: .eml (Internet message format with MIME) and
// .emlx (the same behind a first line that counts its bytes, then Mail's property list).
// Indexes subject, from, to, cc and date, then the text of every textual part, walking
// nested multipart bodies, undoing base64 and quoted-printable, reading each part in its
// declared character set (guessing UTF-8, Windows-1252, Latin-1 when there is none or it
// does not fit) and stripping HTML parts to plain text. Attachments and other types add
// nothing, yet a message whose whole body is one still gives its header lines. Broken
// structure gives the best text it can, never a crash.
class RFC822DocumentExtractor final : public DocumentExtractor {
public:
    static const QSet<QString> &standardExtensions();
    static QString standardParserVersion();

    static constexpr qint64 maximumFileSize = 8'388'608;
    // The message itself is depth 0, so twelve levels in all.
    static constexpr qint64 deepestNesting = 11;
    // Counted after the preamble; later parts of the same body are not read.
    static constexpr qsizetype partsReadPerBody = 200;

    explicit RFC822DocumentExtractor(QSet<QString> supportedExtensions = standardExtensions(),
                                     QString parserVersion = standardParserVersion());

    QSet<QString> supportedExtensions() const override { return m_supportedExtensions; }
    QString parserVersion() const override { return m_parserVersion; }

    // Throws the platform's error when the file cannot be read, ExtractionError "Email
    // exceeds the 8 MB extraction limit" for a longer file, "Unsupported text encoding or
    // binary content" when the header block (the whole message without an empty line)
    // holds a NUL, and what messageText throws.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

    // The message inside an .emlx file: the bytes after its first line, cut at the count
    // that line gives (a negative count reads as 0). A first line that is not a decimal
    // number, or no line feed at all, makes the whole file the message.
    static QByteArrayView emlxMessage(QByteArrayView file);

    // The indexable text of one message or part: its header lines, then the texts of its
    // parts, one per line. A part that is an attachment or of a type other than text and
    // multipart gives nothing; the message itself (depth 0) then gives its header lines
    // alone. Throws ExtractionError "Email nesting limit exceeded" beyond
    // deepestNesting, "Invalid email base64 content" for a text part whose base64 does not
    // decode, and CancellationError once token is cancelled.
    static QString messageText(QByteArrayView message, qint64 depth, const CancellationToken &token);

private:
    QSet<QString> m_supportedExtensions;
    QString m_parserVersion;
};
