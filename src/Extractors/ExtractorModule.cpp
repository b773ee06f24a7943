/*
 * Locates each module's shared library and resolves its exported functions. The executable's own
 * folder is searched first and, only in a development distribution, the build's module folder
 * after it. resolve works out the build folders only after the executable's folder fails. find
 * looks a symbol up one folder at a time, and load binds a whole module in advance. Both keep a
 * loaded library mapped after their QLibrary object is gone.
 */
#include "Extractors/ExtractorModule.h"

#include "Model/AppPaths.h"
#include "Model/ExtractionError.h"
#include "Support/RunningExecutable.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

const ExtractorModule ExtractorModule::pdf {"VeltoraPDF", "PDF reading"};
const ExtractorModule ExtractorModule::pdfDictionaries {"VeltoraQPDF", "Reading PDF page dictionaries"};
const ExtractorModule ExtractorModule::images {"VeltoraImages", "Image reading"};
const ExtractorModule ExtractorModule::heifImages {"VeltoraHEIF", "HEIC image reading"};
const ExtractorModule ExtractorModule::textRecognition {"VeltoraOCR", "Text recognition"};
const ExtractorModule ExtractorModule::xml {"VeltoraXML", "XML and HTML reading"};
const ExtractorModule ExtractorModule::outlook {"VeltoraOutlook", "Reading Outlook's database"};

namespace {

QStringList buildFolders()
{
    // Outside a development distribution the list is empty, so every lookup is confined to the
    // executable's folder.
    if (AppPaths::distribution() != AppPaths::Distribution::development)
        return {};
    return {QStringLiteral(MAROVI_MODULE_BUILD_FOLDER)};
}

}

QStringList ExtractorModule::folders()
{
    // The executable's folder comes first, so a module installed beside the executable wins over a
    // copy in the build folder.
    return QStringList {RunningExecutable::folder()} + buildFolders();
}

QString ExtractorModule::fileName() const
{
    // m_name is Latin-1 text without an extension, so a module named "X" is looked for as "X.so".
    return QString::fromLatin1(m_name) + QStringLiteral(".so");
}

QFunctionPointer ExtractorModule::resolve(const char *symbol) const
{
    // Which build this is only matters when nothing beside the executable answers, and
    // working it out costs more than the look beside it.
    if (const QFunctionPointer function = find(symbol, RunningExecutable::folder()))
        return function;
    return resolve(symbol, buildFolders());
}

QFunctionPointer ExtractorModule::resolve(const char *symbol, const QStringList &searched) const
{
    for (const QString &folder : searched) {
        if (const QFunctionPointer function = find(symbol, folder))
            return function;
    }
    // Reached only once every searched folder has failed; the capability opens the sentence and
    // fileName names the library, e.g. "Image reading is unavailable: the module <name>.so is
    // missing or cannot be loaded."
    throw ExtractionError(QStringLiteral("%1 is unavailable: the module %2 is missing or cannot be loaded.")
                              .arg(QString::fromLatin1(m_capability), fileName()));
}

bool ExtractorModule::load() const
{
    for (const QString &folder : folders()) {
        const QString path = QDir(folder).filePath(fileName());
        // A folder without the file is skipped. A file that exists but fails to load also moves
        // the search on to the next folder rather than ending it.
        if (!QFileInfo(path).isFile())
            continue;
        QLibrary library(path);
        // ResolveAllSymbolsHint binds every symbol at load time rather than on first call, and
        // PreventUnloadHint keeps the module mapped once this local QLibrary is destroyed.
        library.setLoadHints(QLibrary::PreventUnloadHint | QLibrary::ResolveAllSymbolsHint);
        if (library.load())
            return true;
    }
    return false;
}

QFunctionPointer ExtractorModule::find(const char *symbol, const QString &folder) const
{
    // An empty folder would make filePath a bare file name, looked up against the current
    // directory, so it is refused.
    if (folder.isEmpty())
        return nullptr;
    const QString path = QDir(folder).filePath(fileName());
    if (!QFileInfo(path).isFile())
        return nullptr;
    // Qt keeps one handle per file, so a module already loaded is found again at once.
    QLibrary library(path);
    // The hint keeps the module mapped after library goes out of scope, so the returned function
    // pointer stays callable.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    return library.resolve(symbol);
}
