#include "Extractors/SpotlightTextExtractor.h"

#include "Extractors/OpenDocumentTextReader.h"
#include "Extractors/RTFDocumentExtractor.h"
#include "Extractors/SystemTextTools.h"
#include "Extractors/XMLParseError.h"
#include "Extractors/ZIPError.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationToken.h"
#include "Support/CommandRunnerError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace {

const QString openDocumentReaderName = QStringLiteral("OpenDocument reader");
const QString rtfExtractorName = QStringLiteral("RTF extractor");

// What the platform's metadata tool prints for a file without the text attribute; a text
// that reads exactly so is no text either.
const QString nullValue = QStringLiteral("(null)");

const SystemTextTools::Tool *importerTool(const QString &extension)
{
    if (extension == QLatin1String("xls"))
        return &SystemTextTools::xls2csv();
    if (extension == QLatin1String("ppt"))
        return &SystemTextTools::catppt();
    if (extension == QLatin1String("pages"))
        return &SystemTextTools::pages2text();
    if (extension == QLatin1String("numbers"))
        return &SystemTextTools::numbers2text();
    if (extension == QLatin1String("key"))
        return &SystemTextTools::key2text();
    return nullptr;
}

bool isOpenDocument(const QString &extension)
{
    return extension == QLatin1String("odt") || extension == QLatin1String("ods") || extension == QLatin1String("odp");
}

// The extension of the file or package, lower-cased; a package folder may be named with a
// trailing slash.
QString lowerCasedExtension(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).suffix().toLower();
}

ExtractionError noText()
{
    return ExtractionError(SpotlightTextExtractor::noTextMessage);
}

ExtractionError noImporter()
{
    return ExtractionError(SpotlightTextExtractor::noImporterMessage);
}

void requireExisting(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
}

}

const QString SpotlightTextExtractor::noTextMessage = QStringLiteral("The text importer found no text in this file");
const QString SpotlightTextExtractor::noImporterMessage =
    QStringLiteral("No text importer is available for this file type");

SpotlightTextExtractor::SpotlightTextExtractor(std::shared_ptr<const CommandRunning> runner)
    : m_runner(std::move(runner))
{
}

ExtractedDocument SpotlightTextExtractor::extract(const QString &path, const QString &parserVersion,
                                                  const QStringList &diagnostics) const
{
    CancellationToken::current().throwIfCancelled();
    requireExisting(path);
    const ImportedText imported = importText(path, lowerCasedExtension(path));

    QString text = SystemTextTools::cleanedText(imported.text);
    text.remove(QLatin1Char('"'));
    text = text.trimmed();
    if (text.isEmpty() || text == nullValue)
        throw noText();

    TextUtilities::CappedText capped =
        TextUtilities::cappedExtractedText(std::move(text), diagnostics + imported.notes);
    ExtractedDocument document;
    document.text = std::move(capped.text);
    document.parserVersion = parserVersion;
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}

// An RTFD package keeps its text in TXT.rtf beside the pictures; a package without one has no
// text. The RTF extractor's own last resort is this extractor, which knows no importer for a
// plain .rtf file, so its failure means that neither of its readers found text.
SpotlightTextExtractor::ImportedText SpotlightTextExtractor::rtfPackageText(const QString &path) const
{
    const QString rtf = QDir(path).filePath(QStringLiteral("TXT.rtf"));
    if (!QFileInfo(rtf).isFile())
        throw noText();
    ExtractedDocument document;
    try {
        document = RTFDocumentExtractor(m_runner).extract(rtf, CancellationToken::current());
    } catch (const ExtractionError &) {
        throw noText();
    }
    return {document.text, QStringList{rtfExtractorName} + document.diagnostics};
}

SpotlightTextExtractor::ImportedText SpotlightTextExtractor::importText(const QString &path,
                                                                        const QString &extension) const
{
    if (isOpenDocument(extension)) {
        try {
            return {OpenDocumentTextReader::text(path), {openDocumentReaderName}};
        } catch (const ZIPError &) {
            throw noText();
        } catch (const XMLParseError &) {
            throw noText();
        } catch (const ExtractionError &) {
            throw noText();
        }
    }

    if (extension == QLatin1String("rtfd"))
        return rtfPackageText(path);

    const SystemTextTools::Tool *tool = importerTool(extension);
    if (!tool)
        throw noImporter();
    if (!QFileInfo(tool->executable).isExecutable())
        throw noImporter();
    try {
        return {SystemTextTools::decodedOutput(m_runner->run(tool->executable, tool->arguments(path), tool->timeout)),
                {tool->name()}};
    } catch (const CommandRunnerError &error) {
        // An importer that gives up on a file has found no text in it, as the platform's
        // own importers leave no text attribute behind; a stuck one stays a time-out.
        if (error.kind() == CommandRunnerError::Kind::NonZeroExit)
            throw noText();
        throw;
    }
}
