#pragma once

#include "Model/MaroviError.h"

#include <QByteArray>
#include <QString>

// What a WordPerfect document is converted to, and so which converter runs.
enum class WordPerfectConversionFormat {
    // wpd2html, for the WordPerfect preview
    htmlFormat,
    // wpd2text, for the WordPerfect extractor
    textFormat,
};

// A WordPerfect document that cannot be read without its password. No other reader can
// read it either, so nothing falls back from it.
class WordPerfectConversionError : public MaroviError {
public:
    enum class Kind { passwordProtected };

    static WordPerfectConversionError passwordProtected()
    {
        return WordPerfectConversionError(
            Kind::passwordProtected,
            QStringLiteral("This WordPerfect file is password-protected. Save an unprotected copy in WordPerfect to "
                           "index or preview it."));
    }

    Kind kind() const noexcept { return m_kind; }

    friend bool operator==(const WordPerfectConversionError &left, const WordPerfectConversionError &right)
    {
        return left.m_kind == right.m_kind;
    }

private:
    WordPerfectConversionError(Kind kind, QString message)
        : MaroviError(std::move(message))
        , m_kind(kind)
    {
    }

    Kind m_kind;
};

// Converts WordPerfect documents. The extractor and the preview hold this rather than the
// converter itself, so a test can script it.
class WordPerfectConverting {
public:
    virtual ~WordPerfectConverting() = default;

    // The converter's standard output for the document at path. Blocks the calling thread;
    // observes the thread's current cancellation token. Throws
    // WordPerfectConversionError::passwordProtected() for a protected document.
    virtual QByteArray convert(const QString &path, WordPerfectConversionFormat format) const = 0;
};
