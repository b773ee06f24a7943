#pragma once

#include "Extractors/DocumentExtractor.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <optional>

// Outlook for Mac's message files (.olk15Message): header fields as 8-bit text near the
// start of a binary file, the body as UTF-16LE HTML. Subject, sender, recipients, date and
// preview come from Outlook's database ("Outlook.sqlite" in the "Data" folder above the
// file's "Messages" folder) when it knows the file, else from a scan of the file's first
// binaryHeaderScanLimit bytes; the HTML body is stripped to plain text either way.
//
// No Outlook runs on Linux, so the database is only there in a profile copied over; the
// file's own content then stands alone (diagnostics "binary-only").
class OlkMessageExtractor final : public DocumentExtractor {
public:
    static const QSet<QString> &standardExtensions();
    static QString standardParserVersion();
    static constexpr qint64 standardBinaryHeaderScanLimit = 524'288;
    // A file this short or shorter is no message.
    static constexpr qint64 smallestRefusedSize = 256;

    explicit OlkMessageExtractor(QSet<QString> supportedExtensions = standardExtensions(),
                                 QString parserVersion = standardParserVersion(),
                                 qint64 binaryHeaderScanLimit = standardBinaryHeaderScanLimit);

    QSet<QString> supportedExtensions() const override { return m_supportedExtensions; }
    QString parserVersion() const override { return m_parserVersion; }
    qint64 binaryHeaderScanLimit() const { return m_binaryHeaderScanLimit; }

    // Throws the platform's error when the file cannot be read, ExtractionError "File too
    // small to be a valid .olk15Message" for 256 bytes or fewer, "No extractable text in
    // .olk15Message" when neither header fields nor body text are found, and ExtractionError
    // when the profile has the database but the Outlook module cannot be loaded.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

    // The database that may know the message file at path: "Outlook.sqlite" in the "Data"
    // folder of the first "/Data/Messages/" in path, and the file's path relative to that
    // folder. Empty texts when path lies in no such folder.
    struct DatabaseLocation {
        QString databasePath;
        QString pathToDataFile;
    };
    static DatabaseLocation databaseLocation(const QString &path);

    // The header fields Outlook's database holds for the message file at path, the sending
    // time written for people in the user's locale (empty when not positive); empty texts for
    // NULL columns. None outside a profile, without a database, without the file's row, or
    // when the database cannot be read.
    struct DatabaseHeader {
        QString subject;
        QString sender;
        QString recipients;
        QString dateSent;
        QString preview;
    };
    static std::optional<DatabaseHeader> databaseHeader(const QString &path, const CancellationToken &token);

    // The HTML body between the first "<html" and the "</html>" after it (both UTF-16LE,
    // matched byte for byte, so letter case counts), decoded; none without one or when it is
    // not valid UTF-16.
    static std::optional<QString> bodyHTML(QByteArrayView bytes);

    // The HTML body between the first "<html" and the "</html>" after it (both UTF-16LE,
    // matched byte for byte, so letter case counts), as plain text; empty without one or
    // when it is not valid UTF-16.
    static QString bodyText(QByteArrayView bytes);

private:
    QSet<QString> m_supportedExtensions;
    QString m_parserVersion;
    qint64 m_binaryHeaderScanLimit;
};
