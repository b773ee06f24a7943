/*
 * Reads a .doc file with three steps in turn: antiword, then catdoc, then the Spotlight importer.
 * Each step runs only if the one before it gave no text or threw a MaroviError, and such an error
 * is written to the system log. Before catdoc runs, the file's first bytes must match one of the
 * two signatures; otherwise ExtractionError is thrown and the importer is never tried. The token
 * is checked before each step, and every tool result is capped and labelled through document().
 */
#include "Extractors/LegacyWordDocumentExtractor.h"

#include "Extractors/SystemTextTools.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"
#include "Support/FileDescriptor.h"
#include "Support/SystemLog.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

namespace {

// Word 97-2003 and Word 6/95 documents are OLE2 compound files; Word also saves RTF under
// a .doc name.
const QByteArray compoundFileSignature = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
const QByteArray rtfSignature = QByteArrayLiteral("{\\rtf");

// Makes one read call, retried only on EINTR, and truncates to what arrived. A file shorter than
// count yields fewer bytes, so the prefix tests below simply fail on it.
QByteArray leadingBytes(const QString &path, qsizetype count)
{
    const FileDescriptor file = FileDescriptor::openForReading(QFile::encodeName(path));
    QByteArray bytes(count, Qt::Uninitialized);
    ssize_t read;
    do
        read = ::read(file.get(), bytes.data(), size_t(count));
    while (read < 0 && errno == EINTR);
    if (read < 0)
        throw PosixError::fromErrno(errno);
    bytes.truncate(read);
    return bytes;
}

void requireWordOrRTFSignature(const QString &path)
{
    // Eight bytes covers both signatures, since the RTF one is five long. For example, a six-byte
    // file holding "{\rtf1" passes, while a three-byte file matches neither.
    const QByteArray start = leadingBytes(path, compoundFileSignature.size());
    if (!start.startsWith(compoundFileSignature) && !start.startsWith(rtfSignature))
        throw ExtractionError(QStringLiteral("The file is neither a Word nor an RTF document."));
}

void logFailure(const SystemTextTools::Tool &tool, const QString &path, const MaroviError &error)
{
    writeSystemLog(QStringLiteral(".doc %1 failed for %2: %3")
                       .arg(tool.name(), QFileInfo(path).fileName(), error.message()));
}

}

LegacyWordDocumentExtractor::LegacyWordDocumentExtractor(QSet<QString> supportedExtensions, QString parserVersion,
                                                         std::shared_ptr<const CommandRunning> runner,
                                                         SpotlightTextExtractor fallback)
    : m_supportedExtensions(std::move(supportedExtensions))
    , m_parserVersion(std::move(parserVersion))
    , m_runner(std::move(runner))
    , m_fallback(std::move(fallback))
{
}

ExtractedDocument LegacyWordDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    // The tools' runs observe the thread's current token.
    const CancellationTokenScope scope(token);
    // A token cancelled before the call stops here, before antiword is started.
    token.throwIfCancelled();

    const SystemTextTools::Tool &antiword = SystemTextTools::antiword();
    try {
        const QString text = SystemTextTools::decodedOutput(
            m_runner->run(antiword.executable, antiword.arguments(path), antiword.timeout));
        // Whatever antiword writes is its reading of the document, white space included.
        if (!text.isEmpty())
            return document(SystemTextTools::cleanedText(text), {antiword.name()});
    } catch (const MaroviError &error) {
        // Only MaroviError is caught here; any other exception leaves extract at once.
        logFailure(antiword, path, error);
    }

    token.throwIfCancelled();
    // Whatever else carries a .doc name (plain text, a picture) fails for what it is not:
    // no later step reads it, and the importer would only say it has none for .doc.
    requireWordOrRTFSignature(path);
    const SystemTextTools::Tool &catdoc = SystemTextTools::catdoc();
    try {
        // The output is cleaned before the emptiness test, so catdoc output made only of white
        // space falls through to the importer.
        const QString text = SystemTextTools::cleanedText(SystemTextTools::decodedOutput(
            m_runner->run(catdoc.executable, catdoc.arguments(path), catdoc.timeout)));
        if (!text.isEmpty())
            return document(text, {catdoc.name()});
    } catch (const MaroviError &error) {
        logFailure(catdoc, path, error);
    }

    token.throwIfCancelled();
    // The importer receives the parser version and its own source note, and its errors reach the
    // caller unchanged.
    return m_fallback.extract(path, m_parserVersion, {QStringLiteral("fallback: text importer")});
}

ExtractedDocument LegacyWordDocumentExtractor::document(const QString &text, const QStringList &diagnostics) const
{
    // Any note the cap adds comes after the given source name, and the parser version is taken
    // from the member.
    TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(text, diagnostics);
    ExtractedDocument document;
    document.text = std::move(capped.text);
    document.parserVersion = m_parserVersion;
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}
