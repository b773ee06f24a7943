#pragma once

#include "Extractors/DocumentExtractor.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <optional>

// Plain text and source files: the first maxFileSize bytes, decoded by byte-order mark,
// else as UTF-8, else as Windows-1252 or Latin-1, flattened to one normalised line.
// Content that decodes to text holding U+0000 is taken for binary and refused.
class PlainTextDocumentExtractor final : public DocumentExtractor {
public:
    static const QSet<QString> &standardExtensions();
    static QString standardParserVersion();
    static constexpr qint64 standardMaxFileSize = 2'097'152;

    struct DecodedText {
        QString text;
        // "Decoded as Windows-1252 / Latin-1" when neither a mark nor UTF-8 fitted.
        std::optional<QString> note;
    };

    explicit PlainTextDocumentExtractor(QSet<QString> supportedExtensions = standardExtensions(),
                                        QString parserVersion = standardParserVersion(),
                                        qint64 maxFileSize = standardMaxFileSize);

    QSet<QString> supportedExtensions() const override { return m_supportedExtensions; }
    QString parserVersion() const override { return m_parserVersion; }
    qint64 maxFileSize() const { return m_maxFileSize; }

    // Reads one file of at most maxFileSize + 1 bytes, whatever its length: the last byte
    // only tells that the file was longer ("Truncated: first 2 MB indexed"). Throws the
    // platform's error when the file cannot be opened or read, and ExtractionError
    // "Unsupported text encoding or binary content" as decode does.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

    // The text of bytes, which begin at the file's start. truncated says the bytes were cut
    // at a size limit, so a multi-byte character cut in half at their end is dropped
    // instead of failing. Throws ExtractionError "Unsupported text encoding or binary
    // content" for bytes marked with an encoding they are not valid in, for bytes valid in
    // none of the tried encodings, and for text holding U+0000.
    static DecodedText decode(QByteArrayView bytes, bool truncated);

private:
    QSet<QString> m_supportedExtensions;
    QString m_parserVersion;
    qint64 m_maxFileSize;
};
