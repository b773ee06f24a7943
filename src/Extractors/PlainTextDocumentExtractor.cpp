#include "Extractors/PlainTextDocumentExtractor.h"

#include "Extractors/FileContents.h"
#include "Extractors/TextEncoding.h"
#include "Model/ExtractionError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationToken.h"
#include "Support/LocalFileAvailability.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace {

struct ByteOrderMark {
    QByteArrayView bytes;
    TextEncoding encoding;
};

// The UTF-32 little-endian mark begins with the UTF-16 little-endian one, so it is tried
// first: FF FE 00 00 is UTF-32, never UTF-16 followed by a NUL.
constexpr std::array<ByteOrderMark, 5> byteOrderMarks {{
    {QByteArrayView("\xFF\xFE\x00\x00", 4), TextEncoding::utf32LittleEndian},
    {QByteArrayView("\x00\x00\xFE\xFF", 4), TextEncoding::utf32BigEndian},
    {QByteArrayView("\xFF\xFE", 2), TextEncoding::utf16LittleEndian},
    {QByteArrayView("\xFE\xFF", 2), TextEncoding::utf16BigEndian},
    {QByteArrayView("\xEF\xBB\xBF", 3), TextEncoding::utf8},
}};

// Enough for a UTF-8 sequence or a UTF-32 unit cut short by the size limit.
constexpr qsizetype longestCutCharacter = 3;

ExtractionError unsupportedContent()
{
    return ExtractionError(QStringLiteral("Unsupported text encoding or binary content"));
}

std::optional<QString> decodeRepairingCut(QByteArrayView bytes, TextEncoding encoding, bool truncated)
{
    if (std::optional<QString> text = decodeText(bytes, encoding))
        return text;
    if (!truncated)
        return std::nullopt;
    const qsizetype most = std::min(longestCutCharacter, bytes.size());
    for (qsizetype dropped = 1; dropped <= most; ++dropped) {
        if (std::optional<QString> text = decodeText(bytes.chopped(dropped), encoding))
            return text;
    }
    return std::nullopt;
}

} // namespace

const QSet<QString> &PlainTextDocumentExtractor::standardExtensions()
{
    static const QSet<QString> extensions {
        QStringLiteral("txt"),   QStringLiteral("md"), QStringLiteral("csv"), QStringLiteral("log"),
        QStringLiteral("swift"), QStringLiteral("py"), QStringLiteral("js"),  QStringLiteral("ts"),
        QStringLiteral("json"),  QStringLiteral("xml"), QStringLiteral("yaml"), QStringLiteral("yml"),
    };
    return extensions;
}

QString PlainTextDocumentExtractor::standardParserVersion()
{
    return QStringLiteral("plaintext-v2");
}

PlainTextDocumentExtractor::PlainTextDocumentExtractor(QSet<QString> supportedExtensions, QString parserVersion,
                                                       qint64 maxFileSize)
    : m_supportedExtensions(std::move(supportedExtensions))
    , m_parserVersion(std::move(parserVersion))
    , m_maxFileSize(maxFileSize)
{
}

ExtractedDocument PlainTextDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    token.throwIfCancelled();
    LocalFileAvailability::requireDownloaded(path);

    QByteArray bytes = FileContents::readPrefix(path, m_maxFileSize + 1);

    QStringList notes;
    const bool truncated = bytes.size() > m_maxFileSize;
    if (truncated) {
        notes.append(QStringLiteral("Truncated: first 2 MB indexed"));
        bytes.truncate(qsizetype(m_maxFileSize));
    }

    DecodedText decoded = decode(bytes, truncated);
    if (decoded.note)
        notes.append(*decoded.note);

    // The index holds a plain-text document as one line. decode has already refused text
    // with U+0000, so only the white-space runs are left to collapse.
    TextUtilities::CappedText capped =
        TextUtilities::cappedExtractedText(TextUtilities::collapsedWhitespace(decoded.text), std::move(notes));
    ExtractedDocument document;
    document.text = std::move(capped.text);
    document.parserVersion = m_parserVersion;
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}

PlainTextDocumentExtractor::DecodedText PlainTextDocumentExtractor::decode(QByteArrayView bytes, bool truncated)
{
    TextEncoding encoding = TextEncoding::utf8;
    bool marked = false;
    for (const ByteOrderMark &mark : byteOrderMarks) {
        if (bytes.startsWith(mark.bytes)) {
            encoding = mark.encoding;
            bytes = bytes.sliced(mark.bytes.size());
            marked = true;
            break;
        }
    }

    DecodedText decoded;
    if (std::optional<QString> text = decodeRepairingCut(bytes, encoding, truncated)) {
        decoded.text = std::move(*text);
    } else if (marked) {
        // A mark states the encoding; guessing another one would index mojibake.
        throw unsupportedContent();
    } else {
        std::optional<QString> legacy = decodeText(bytes, TextEncoding::windows1252);
        // Latin-1 gives every byte a character, so this guess always yields text.
        if (!legacy)
            legacy = decodeText(bytes, TextEncoding::isoLatin1);
        decoded = {std::move(*legacy), QStringLiteral("Decoded as Windows-1252 / Latin-1")};
    }

    if (decoded.text.contains(QChar(u'\0')))
        throw unsupportedContent();
    return decoded;
}
