/*
 * Extracts RTF text in up to three steps. It tries RTFReader first, then the unrtf command, then
 * m_fallback. unrtf runs only when RTFReader threw a MaroviError, not when it judged the file not
 * to be RTF. Each fallback adds its own diagnostic note.
 */
#include "Extractors/RTFDocumentExtractor.h"

#include "Extractors/IndexTextBuilder.h"
#include "Extractors/MIMECharset.h"
#include "Extractors/RTFReader.h"
#include "Extractors/SystemTextTools.h"
#include "Model/MaroviError.h"
#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"

#include <optional>

namespace {

// --nopict: unrtf would otherwise write the document's pictures into its working folder.
const SystemTextTools::Tool &unrtf()
{
    // The third value is the timeout passed to the runner.
    static const SystemTextTools::Tool tool {QStringLiteral("/usr/bin/unrtf"),
                                             {QStringLiteral("--nopict"), QStringLiteral("--text")}, 30};
    return tool;
}

// unrtf's text output opens with "###" comment lines and a rule of dashes.
QStringView withoutBanner(QStringView output)
{
    // Lines starting with "###" and blank lines are skipped. A run of three or more dashes is
    // dropped only if a comment came before it. For "### x\n---\nHello" the result is "Hello". For
    // "### x\nHello" it is "Hello", with the comment lines gone.
    bool sawComment = false;
    while (!output.isEmpty()) {
        const qsizetype end = output.indexOf(u'\n');
        const QStringView line = end < 0 ? output : output.first(end);
        const QStringView rest = end < 0 ? QStringView() : output.sliced(end + 1);
        if (line.startsWith(u"###") || line.trimmed().isEmpty()) {
            sawComment = sawComment || !line.trimmed().isEmpty();
        } else {
            const QStringView rule = line.trimmed();
            if (sawComment && rule.size() >= 3 && rule.count(u'-') == rule.size())
                return rest;
            return output;
        }
        output = rest;
    }
    return output;
}

// unrtf copies 8-bit text through in the document's code page, so its output is UTF-8
// only for some documents.
std::optional<TextUtilities::CappedText> convertWithUnrtf(const CommandRunning &runner, const QString &path)
{
    QByteArray output;
    try {
        // A MaroviError from the runner yields nothing, which sends extract on to m_fallback.
        output = runner.run(unrtf().executable, unrtf().arguments(path), unrtf().timeout);
    } catch (const MaroviError &) {
        return std::nullopt;
    }
    IndexTextBuilder text;
    // The encoding is guessed because unrtf's output follows the document's code page.
    text.append(withoutBanner(MIMECharset::decodeGuessing(output)));
    return text.takeCapped({QStringLiteral("fallback: unrtf")});
}

}

RTFDocumentExtractor::RTFDocumentExtractor(std::shared_ptr<const CommandRunning> runner,
                                           SpotlightTextExtractor fallback)
    : m_runner(std::move(runner))
    , m_fallback(std::move(fallback))
{
}

QSet<QString> RTFDocumentExtractor::supportedExtensions() const
{
    return {QStringLiteral("rtf")};
}

QString RTFDocumentExtractor::parserVersion() const
{
    return QString::fromLatin1(parserVersionTag);
}

ExtractedDocument RTFDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    // The runners observe the thread's current token.
    const CancellationTokenScope scope(token);

    std::optional<TextUtilities::CappedText> text;
    bool looksLikeRTF = true;
    try {
        std::optional<IndexTextBuilder> read = RTFReader::readFile(path, token);
        // An empty result means RTFReader judged the file not to be RTF. A thrown error leaves
        // looksLikeRTF true.
        looksLikeRTF = read.has_value();
        if (read)
            text = read->takeCapped({});
    } catch (const MaroviError &) {
        // Unreadable as RTF here; unrtf may still read it.
    }
    // unrtf runs only when RTFReader failed on a file that still looks like RTF. Files it rejected
    // outright go straight to m_fallback.
    if (!text && looksLikeRTF)
        text = convertWithUnrtf(*m_runner, path);
    if (!text)
        return m_fallback.extract(path, parserVersion(), {QStringLiteral("fallback: text importer")});

    ExtractedDocument document;
    document.text = std::move(text->text);
    document.parserVersion = parserVersion();
    document.diagnostics = std::move(text->diagnostics);
    return document;
}
