/*
 * Turns an Outlook for Mac message file into index text. Header lines come from Outlook's database
 * row when databaseHeader finds one, otherwise from a case-insensitive scan of the file's first
 * bytes, and the file's UTF-16LE HTML body is stripped to plain text and appended after them. The
 * whole file is read before the database is asked, and cancellation is checked before reading and
 * again after the lookup. The joined text is normalised, capped, and tagged "sqlite+binary" or
 * "binary-only" by which header source was used.
 */
#include "Extractors/OlkMessageExtractor.h"

#include "Extractors/ExtractorModule.h"
#include "Extractors/FileContents.h"
#include "Extractors/MIMEHeaderDecoder.h"
#include "Extractors/TextEncoding.h"
#include "Mail/MailHTMLStripper.h"
#include "Model/ExtractionError.h"
#include "Model/JsonCoding.h"
#include "Model/LocalizedDateText.h"
#include "Model/TextUtilities.h"
#include "Store/OutlookMessageDatabase.h"
#include "Support/CancellationToken.h"
#include "Support/LocalFileAvailability.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLatin1StringView>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// Both markers keep their slashes so only whole folder names match; dataFolderEnd's length marks
// where the "Data" folder ends inside a match of messagesMarker.
const QLatin1StringView messagesMarker("/Data/Messages/");
const QLatin1StringView dataFolderEnd("/Data/");

// The header fields found in the message file itself; empty when not found.
struct ParsedHeaders {
    QString subject;
    QString from;
    QString to;
    QString date;
};

bool isSpaceOrTab(char character)
{
    return character == ' ' || character == '\t';
}

// The value of a field whose key ends at position: its line, or the next line when the key
// ends its own, with continuation lines (beginning with a space or tab) joined by one space.
// Only the first eleven lines from the key on are looked at.
QString extractHeaderValue(QByteArrayView text, qsizetype position)
{
    constexpr int longestValueLines = 11;
    if (position >= text.size())
        return QString();
    QByteArray value;
    qsizetype start = position;
    // The loop ends once a line reaching the end of the text has been taken, because start then
    // passes text.size().
    for (int piece = 0; piece < longestValueLines && start <= text.size(); ++piece) {
        qsizetype end = piece + 1 < longestValueLines ? text.indexOf('\n', start) : -1;
        if (end < 0)
            end = text.size();
        // When start equals text.size() this slice is empty.
        QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        // While value is still empty (the key ended its line with a line feed), the next line
        // becomes the value whatever it begins with.
        if (value.isEmpty()) {
            value = line.toByteArray();
        } else if (!line.isEmpty() && isSpaceOrTab(line.front())) {
            while (!line.isEmpty() && isSpaceOrTab(line.front()))
                line = line.sliced(1);
            while (!line.isEmpty() && isSpaceOrTab(line.back()))
                line.chop(1);
            // Example: after "Subject: " in "Subject: Hi\r\n  there\r\nFrom: x", value becomes
            // "Hi\r there\r" and "From: x" stops the loop.
            value += ' ' + line.toByteArray();
        } else {
            // A line that does not begin with a space or tab starts the next field and ends this
            // value.
            break;
        }
    }
    value = value.trimmed();
    // Carriage returns from CRLF line ends stay inside joined values, so all of them are dropped;
    // the example above ends as "Hi there".
    value.replace('\r', QByteArray());
    // The file keeps the message's own header text, so it reads like any mail header.
    return MIMEHeaderDecoder::decode(value).trimmed();
}

ParsedHeaders extractHeadersFromBinary(QByteArrayView bytes, qint64 scanLimit)
{
    // A negative limit scans nothing, and one past the file's size scans the whole file.
    const QByteArrayView scanned = bytes.first(qsizetype(std::clamp<qint64>(scanLimit, 0, bytes.size())));
    // A Latin-1 view lets indexOf ignore case, and with one character per byte its positions are
    // byte offsets into scanned.
    const QLatin1StringView text(scanned.data(), scanned.size());
    const auto field = [&](QLatin1StringView key) {
        const qsizetype found = text.indexOf(key, 0, Qt::CaseInsensitive);
        // Only the first match counts, and its value begins right after the key's trailing space.
        return found < 0 ? QString() : extractHeaderValue(scanned, found + key.size());
    };
    // To and Date must begin a line, so Reply-To and Resent-Date are not taken for them.
    return {field(QLatin1StringView("Subject: ")), field(QLatin1StringView("From: ")),
            field(QLatin1StringView("\nTo: ")), field(QLatin1StringView("\nDate: "))};
}

void appendField(QStringList &lines, QLatin1StringView label, const QString &value)
{
    // Empty values add no line, so no bare label ever appears.
    if (!value.isEmpty())
        lines.append(label + value);
}

}

const QSet<QString> &OlkMessageExtractor::standardExtensions()
{
    static const QSet<QString> extensions {QStringLiteral("olk15message")};
    return extensions;
}

QString OlkMessageExtractor::standardParserVersion()
{
    return QStringLiteral("olk15-v2");
}

OlkMessageExtractor::OlkMessageExtractor(QSet<QString> supportedExtensions, QString parserVersion,
                                         qint64 binaryHeaderScanLimit)
    : m_supportedExtensions(std::move(supportedExtensions))
    , m_parserVersion(std::move(parserVersion))
    , m_binaryHeaderScanLimit(binaryHeaderScanLimit)
{
}

ExtractedDocument OlkMessageExtractor::extract(const QString &path, const CancellationToken &token) const
{
    token.throwIfCancelled();
    LocalFileAvailability::requireDownloaded(path);
    const QByteArray bytes = FileContents::readAll(path);
    // Files of at most smallestRefusedSize bytes are refused before the database is consulted.
    if (bytes.size() <= smallestRefusedSize)
        throw ExtractionError(QStringLiteral("File too small to be a valid .olk15Message"));

    const std::optional<DatabaseHeader> metadata = databaseHeader(path, token);
    token.throwIfCancelled();
    const QString body = bodyText(bytes);

    QStringList lines;
    if (metadata) {
        appendField(lines, QLatin1StringView("Subject: "), metadata->subject);
        appendField(lines, QLatin1StringView("From: "), metadata->sender);
        appendField(lines, QLatin1StringView("To: "), metadata->recipients);
        appendField(lines, QLatin1StringView("Date: "), metadata->dateSent);
        // The database preview stands in for the body only when the file yields no body text.
        if (body.isEmpty() && !metadata->preview.isEmpty())
            lines.append(metadata->preview);
    } else {
        // The file's own header text is scanned only when the database has no row for it.
        const ParsedHeaders headers = extractHeadersFromBinary(bytes, m_binaryHeaderScanLimit);
        appendField(lines, QLatin1StringView("Subject: "), headers.subject);
        appendField(lines, QLatin1StringView("From: "), headers.from);
        appendField(lines, QLatin1StringView("To: "), headers.to);
        appendField(lines, QLatin1StringView("Date: "), headers.date);
    }
    if (!body.isEmpty())
        lines.append(body);
    // Example: subject "Hi", date "D", no sender or recipients, body "b" gives "Subject: Hi\nDate:
    // D\nb".
    QString text = lines.join(u'\n');
    if (text.isEmpty())
        throw ExtractionError(QStringLiteral("No extractable text in .olk15Message"));

    // The source tag seeds the diagnostics that cappedExtractedText returns.
    TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(
        TextUtilities::normalizedIndexText(std::move(text)),
        {metadata ? QStringLiteral("sqlite+binary") : QStringLiteral("binary-only")});

    ExtractedDocument document;
    document.text = std::move(capped.text);
    document.parserVersion = m_parserVersion;
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}

OlkMessageExtractor::DatabaseLocation OlkMessageExtractor::databaseLocation(const QString &path)
{
    // Example: "/u/P/Data/Messages/0T/a.olk15Message" gives "/u/P/Data/Outlook.sqlite" and
    // "Messages/0T/a.olk15Message".
    const qsizetype found = path.indexOf(messagesMarker);
    if (found < 0)
        return {};
    // Only this "Messages" folder is left out: one of the same name higher up the path
    // belongs to the way to the profile.
    return {path.first(found + dataFolderEnd.size()) + QLatin1StringView("Outlook.sqlite"),
            QLatin1StringView("Messages/") + path.sliced(found + messagesMarker.size())};
}

std::optional<OlkMessageExtractor::DatabaseHeader> OlkMessageExtractor::databaseHeader(const QString &path,
                                                                              const CancellationToken &token)
{
    const DatabaseLocation location = databaseLocation(path);
    // A missing database is ruled out before the Outlook module is loaded, so profiles without one
    // never load it.
    if (location.databasePath.isEmpty() || !QFileInfo::exists(location.databasePath))
        return std::nullopt;
    // The lookup is resolved from the separately loaded Outlook module; the cancellation test
    // handed to it lets a long query stop early.
    const auto mailRow
        = ExtractorModule::outlook.function<OutlookMessageDatabase::Lookup>(OutlookMessageDatabase::lookupSymbol);
    const std::optional<OutlookMessageDatabase::MailRow> row
        = mailRow(location.databasePath, location.pathToDataFile, [&token] { return token.isCancelled(); });
    if (!row)
        return std::nullopt;
    DatabaseHeader metadata {row->subject, row->sender, row->recipients, QString(), row->preview};
    // Zero or negative sending times leave dateSent empty.
    if (row->timeSent > 0)
        metadata.dateSent = LocalizedDateText::mediumDateShortTime(row->timeSent + JsonCoding::referenceDateOffset);
    return metadata;
}

std::optional<QString> OlkMessageExtractor::bodyHTML(QByteArrayView bytes)
{
    // The markers are UTF-16LE byte strings with explicit lengths because they hold NUL bytes;
    // "<html" has no ">" so a tag with attributes still matches.
    static const QByteArray startMarker("<\0h\0t\0m\0l\0", 10);
    static const QByteArray endMarker("<\0/\0h\0t\0m\0l\0>\0", 14);
    const qsizetype start = bytes.indexOf(startMarker);
    if (start < 0)
        return std::nullopt;
    const qsizetype end = bytes.indexOf(endMarker, start);
    if (end < 0)
        return std::nullopt;
    // The slice runs from the start marker through the whole end marker.
    return decodeText(bytes.sliced(start, end + endMarker.size() - start), TextEncoding::utf16LittleEndian);
}

QString OlkMessageExtractor::bodyText(QByteArrayView bytes)
{
    const std::optional<QString> html = bodyHTML(bytes);
    // Without an HTML body the text is empty, which leaves extract to fall back on the preview.
    return html ? MailHTMLStripper::plainText(*html) : QString();
}
