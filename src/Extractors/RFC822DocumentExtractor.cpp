#include "Extractors/RFC822DocumentExtractor.h"

#include "Extractors/FileContents.h"
#include "Extractors/MIMECharset.h"
#include "Extractors/MIMEHeaderDecoder.h"
#include "Extractors/MIMETransferEncoding.h"
#include "Extractors/PlainTextDocumentExtractor.h"
#include "Mail/MailHTMLStripper.h"
#include "Model/ExtractionError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationToken.h"
#include "Support/LocalFileAvailability.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace {

using HeaderFields = QHash<QByteArray, QByteArray>;

struct IndexedField {
    const char *name;
    const char *label;
};

constexpr std::array<IndexedField, 5> indexedFields {{
    {"subject", "Subject"},
    {"from", "From"},
    {"to", "To"},
    {"cc", "Cc"},
    {"date", "Date"},
}};

bool isSpaceOrTab(char character)
{
    return character == ' ' || character == '\t';
}

QByteArrayView trimmedSpacesAndTabs(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isSpaceOrTab(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isSpaceOrTab(bytes.back()))
        bytes.chop(1);
    return bytes;
}

// Calls visit with every line of bytes, without its line feed.
template<typename Visit>
void forEachLine(QByteArrayView bytes, Visit visit)
{
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (!visit(bytes.sliced(start, end - start)))
            return;
        start = end + 1;
    }
}

// Continuation lines (a line feed followed by spaces or tabs) joined to their field with
// one space.
QByteArray unfolded(QByteArrayView block)
{
    QByteArray joined;
    joined.reserve(block.size());
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (block[i] == '\n' && i + 1 < block.size() && isSpaceOrTab(block[i + 1])) {
            joined.append(' ');
            while (i + 1 < block.size() && isSpaceOrTab(block[i + 1]))
                ++i;
            continue;
        }
        joined.append(block[i]);
    }
    return joined;
}

// Field names lower-cased, values trimmed of spaces and tabs; the last of a repeated field
// wins, and a line without a colon is no field.
HeaderFields headerFields(QByteArrayView block)
{
    HeaderFields fields;
    forEachLine(unfolded(block), [&](QByteArrayView line) {
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0)
            fields.insert(line.first(colon).toByteArray().toLower(),
                          trimmedSpacesAndTabs(line.sliced(colon + 1)).toByteArray());
        return true;
    });
    return fields;
}

// The value of a "name=value" parameter of a field such as Content-Type, quotes removed
// from both ends; nothing when absent or when nothing follows its "=".
std::optional<QByteArray> parameter(QByteArrayView name, QByteArrayView value)
{
    const QList<QByteArray> pieces = value.toByteArray().split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QByteArrayView piece = pieces[i];
        qsizetype start = 0;
        while (start < piece.size() && piece[start] == '=')
            ++start;
        const qsizetype equals = piece.indexOf('=', start);
        if (equals < 0 || equals + 1 >= piece.size())
            continue;
        const QByteArrayView key = trimmedSpacesAndTabs(piece.sliced(start, equals - start));
        if (key.toByteArray().toLower() != name)
            continue;
        QByteArrayView found = trimmedSpacesAndTabs(piece.sliced(equals + 1));
        while (found.startsWith('"'))
            found = found.sliced(1);
        while (found.endsWith('"'))
            found.chop(1);
        return found.toByteArray();
    }
    return std::nullopt;
}

// The Content-Type value lower-cased, parameters included. An absent field means plain
// text, and so does one that names no type at all, as RFC 2045 recommends for a field that
// cannot be read.
QByteArray mediaType(const HeaderFields &fields)
{
    const QByteArray type = fields.value(QByteArrayLiteral("content-type")).toLower();
    const qsizetype end = type.indexOf(';');
    if (!trimmedSpacesAndTabs(QByteArrayView(type).first(end < 0 ? type.size() : end)).contains('/'))
        return QByteArrayLiteral("text/plain");
    return type;
}

// The text of bytes in the charset the part declares; when it declares none, or one that
// is unknown or does not fit, the best guess (byte-order mark, UTF-8, Windows-1252,
// Latin-1).
QString bodyText(QByteArrayView bytes, const std::optional<QByteArray> &charset)
{
    if (charset) {
        if (std::optional<QString> text = MIMECharset::decode(bytes, *charset))
            return *text;
    }
    try {
        return PlainTextDocumentExtractor::decode(bytes, false).text;
    } catch (const ExtractionError &) {
        // Refused for holding NUL or for a byte-order mark it does not fit: the guess
        // keeps the characters, and the NULs become spaces with the rest of the text.
        return MIMECharset::decodeGuessing(bytes);
    }
}

QStringList headerLines(const HeaderFields &fields)
{
    QStringList lines;
    for (const IndexedField &field : indexedFields) {
        const auto value = fields.constFind(QByteArray(field.name));
        if (value != fields.constEnd())
            lines.append(QLatin1String(field.label) + QLatin1String(": ") + MIMEHeaderDecoder::decode(*value));
    }
    return lines;
}

// One part between two delimiters: the rest of the delimiter line (transport padding and
// its line feed) and the line feed that belongs to the next delimiter come off. A part
// that then begins with a line feed has no header fields. A delimiter line that goes on
// with other text is malformed; its line breaks are trimmed instead.
QByteArrayView partContent(QByteArrayView piece)
{
    qsizetype start = 0;
    while (start < piece.size() && isSpaceOrTab(piece[start]))
        ++start;
    if (start < piece.size() && piece[start] == '\n') {
        piece = piece.sliced(start + 1);
    } else {
        while (!piece.isEmpty() && piece.front() >= '\n' && piece.front() <= '\r')
            piece = piece.sliced(1);
    }
    if (piece.endsWith('\n'))
        piece.chop(1);
    return piece;
}

// A boundary for a multipart body whose own is missing or never used: the first line
// that begins with "--" and says more, as a delimiter line would.
std::optional<QByteArray> guessedBoundary(QByteArrayView body)
{
    std::optional<QByteArray> boundary;
    forEachLine(body, [&](QByteArrayView line) {
        const QByteArrayView rest = line.startsWith("--") ? trimmedSpacesAndTabs(line.sliced(2)) : QByteArrayView();
        if (!rest.isEmpty())
            boundary = rest.toByteArray();
        return !boundary;
    });
    return boundary;
}

enum class Preamble { skipped, read };

// The texts of the parts of a multipart body, or nothing when the boundary never occurs
// in it. The preamble before the first delimiter is read only when asked for.
std::optional<QStringList> partTexts(QByteArrayView body, QByteArrayView boundary, Preamble preamble, qint64 depth,
                                     const CancellationToken &token)
{
    const QByteArray delimiter = "--" + boundary.toByteArray();
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    QStringList texts;
    if (preamble == Preamble::read)
        texts.append(bodyText(body.first(at), std::nullopt));
    for (qsizetype read = 0; at >= 0 && read < RFC822DocumentExtractor::partsReadPerBody; ++read) {
        const qsizetype start = at + delimiter.size();
        at = body.indexOf(delimiter, start);
        const QByteArrayView piece = body.sliced(start, (at < 0 ? body.size() : at) - start);
        // What follows the closing delimiter ("--boundary--") is an epilogue, not a part.
        if (piece.startsWith("--"))
            continue;
        texts.append(RFC822DocumentExtractor::messageText(partContent(piece), depth + 1, token));
    }
    return texts;
}

QString joinedLines(QStringList lines)
{
    return lines.join(u'\n');
}

// The header block as messageText finds it: up to the first empty line, or the whole
// message when it has none.
QByteArrayView headerBlock(QByteArrayView message)
{
    qsizetype end = 0;
    forEachLine(message, [&](QByteArrayView line) {
        if (line.isEmpty() || line == "\r")
            return false;
        end += line.size() + 1;
        return true;
    });
    return message.first(std::min(end, message.size()));
}

}

const QSet<QString> &RFC822DocumentExtractor::standardExtensions()
{
    static const QSet<QString> extensions {QStringLiteral("eml"), QStringLiteral("emlx")};
    return extensions;
}

QString RFC822DocumentExtractor::standardParserVersion()
{
    return QStringLiteral("rfc822-v1");
}

RFC822DocumentExtractor::RFC822DocumentExtractor(QSet<QString> supportedExtensions, QString parserVersion)
    : m_supportedExtensions(std::move(supportedExtensions))
    , m_parserVersion(std::move(parserVersion))
{
}

ExtractedDocument RFC822DocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    token.throwIfCancelled();
    LocalFileAvailability::requireDownloaded(path);
    const QByteArray bytes = FileContents::readPrefix(path, maximumFileSize + 1);
    if (bytes.size() > maximumFileSize)
        throw ExtractionError(QStringLiteral("Email exceeds the 8 MB extraction limit"));

    const bool emlx = QFileInfo(path).suffix().toLower() == QLatin1String("emlx");
    const QByteArrayView message = emlx ? emlxMessage(bytes) : QByteArrayView(bytes);
    // Header fields are text. A NUL among them is another kind of file under a mail name,
    // refused as a plain-text file refuses one; a NUL in a body is only read over, so that
    // one damaged part does not cost a message its text.
    if (headerBlock(message).contains('\0'))
        throw ExtractionError(QStringLiteral("Unsupported text encoding or binary content"));
    QString text = messageText(message, 0, token);
    TextUtilities::CappedText capped =
        TextUtilities::cappedExtractedText(TextUtilities::normalizedIndexText(std::move(text)), {});

    ExtractedDocument document;
    document.text = std::move(capped.text);
    document.parserVersion = m_parserVersion;
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}

QByteArrayView RFC822DocumentExtractor::emlxMessage(QByteArrayView file)
{
    const qsizetype lineEnd = file.indexOf('\n');
    if (lineEnd < 0)
        return file;
    const QByteArrayView count = file.first(lineEnd).trimmed();
    const char *begin = count.data();
    const char *end = begin + count.size();
    if (begin != end && *begin == '+')
        ++begin;
    qint64 length = 0;
    const auto [stop, error] = std::from_chars(begin, end, length);
    if (count.isEmpty() || error != std::errc() || stop != end || (begin != count.data() && *begin == '-'))
        return file;
    const QByteArrayView message = file.sliced(lineEnd + 1);
    // The count is of bytes: the property list after it is Mail's bookkeeping, not mail.
    return message.first(qsizetype(std::clamp<qint64>(length, 0, message.size())));
}

QString RFC822DocumentExtractor::messageText(QByteArrayView message, qint64 depth, const CancellationToken &token)
{
    token.throwIfCancelled();
    if (depth > deepestNesting)
        throw ExtractionError(QStringLiteral("Email nesting limit exceeded"));

    QByteArray text = message.toByteArray();
    text.replace("\r\n", "\n");
    // The header block ends at the first empty line; a part that begins with one has none.
    const qsizetype blank = text.startsWith('\n') ? 0 : text.indexOf("\n\n");
    if (blank < 0)
        return bodyText(text, std::nullopt);
    const HeaderFields fields = headerFields(QByteArrayView(text).first(blank));
    const QByteArrayView body = QByteArrayView(text).sliced(blank + (blank == 0 ? 1 : 2));

    QStringList lines = headerLines(fields);
    // A body that is not read takes a part's header fields with it, but not the message's
    // own: a message that is one attachment, an image or a forwarded message is still
    // found by its subject.
    const QString textWithoutBody = depth == 0 ? joinedLines(lines) : QString();
    if (fields.value(QByteArrayLiteral("content-disposition")).toLower().startsWith("attachment"))
        return textWithoutBody;
    const QByteArray contentType = fields.value(QByteArrayLiteral("content-type"));
    const QByteArray type = mediaType(fields);

    if (type.startsWith("multipart/")) {
        std::optional<QStringList> parts;
        const std::optional<QByteArray> boundary = parameter("boundary", contentType);
        if (boundary && !boundary->isEmpty())
            parts = partTexts(body, *boundary, Preamble::skipped, depth, token);
        // A boundary that is missing or never used: the body's own delimiter lines tell it,
        // or, without any, the body is read as it stands. A guess may be wrong, so what
        // precedes its first delimiter is kept as text.
        if (!parts) {
            if (const std::optional<QByteArray> guessed = guessedBoundary(body))
                parts = partTexts(body, *guessed, Preamble::read, depth, token);
        }
        lines.append(parts ? joinedLines(*parts) : bodyText(body, std::nullopt));
        return joinedLines(lines);
    }
    if (!type.startsWith("text/"))
        return textWithoutBody;

    QByteArray bytes;
    const QByteArray transferEncoding =
        trimmedSpacesAndTabs(fields.value(QByteArrayLiteral("content-transfer-encoding"))).toByteArray().toLower();
    if (transferEncoding == "base64") {
        std::optional<QByteArray> decoded = MIMETransferEncoding::decodeBase64(body);
        if (!decoded)
            throw ExtractionError(QStringLiteral("Invalid email base64 content"));
        bytes = std::move(*decoded);
    } else if (transferEncoding == "quoted-printable") {
        bytes = MIMETransferEncoding::decodeQuotedPrintable(body);
    } else {
        bytes = body.toByteArray();
    }
    QString bodyString = bodyText(bytes, parameter("charset", contentType));
    if (type.startsWith("text/html"))
        bodyString = MailHTMLStripper::plainText(bodyString);
    lines.append(bodyString);
    return joinedLines(lines);
}
