/*
 * Checks how ExtractorModule loads optional shared-library modules and looks up their entry
 * points. A table-driven test gives each module a symbol and a list of search folders under which
 * loading must fail, then compares the ExtractionError message that sentenceOf catches. A second
 * test uses the default folder list and expects every entry point to resolve, and a repeated
 * lookup to return the same pointer. Temporary folders supply search paths that are either empty
 * or hold files that carry module names but are not libraries.
 */
#include "Extractors/ExtractorModule.h"
#include "Extractors/HTMLEventHandler.h"
#include "Extractors/ImageSource.h"
#include "Extractors/PDFDocument.h"
#include "Extractors/PDFPageDictionaries.h"
#include "Extractors/TextRecognitionEngine.h"
#include "Extractors/XMLEventReader.h"
#include "Model/ExtractionError.h"
#include "Store/OutlookMessageDatabase.h"

#include "Common/TemporaryFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Returns the message of the ExtractionError thrown while looking symbol up in module across
// folders, or "(loaded)" when the lookup succeeds, so one EXPECT_EQ can compare either outcome
// with the expected sentence; any other exception type escapes and fails the test.
std::string sentenceOf(const ExtractorModule &module, const char *symbol, const QStringList &folders)
{
    try {
        module.function<QFunctionPointer>(symbol, folders);
    } catch (const ExtractionError &error) {
        return error.message().toStdString();
    }
    return "(loaded)";
}

}

// A module that cannot be had ends the file that needs it with a sentence naming what is
// unavailable and which file to restore, whether the file is absent, is no library, or
// lacks the entry point; the process goes on.
TEST(ExtractorModule, UnavailableModuleGivesASentenceNamingIt)
{
    TemporaryFolder empty;
    // This folder holds files under module names that are not libraries: one of text and one of
    // zero bytes, so the loader must reject a file that exists but cannot be loaded.
    TemporaryFolder damaged;
    damaged.write(QStringLiteral("VeltoraOCR.so"), "not a shared object");
    damaged.write(QStringLiteral("VeltoraPDF.so"), QByteArray());

    // In the second case the damaged folder is searched before the empty one, and neither yields
    // the module; the heifImages case searches the default folders, where only the unknown symbol
    // can fail; the images case searches no folder at all.
    const struct {
        const ExtractorModule &module;
        const char *symbol;
        QStringList folders;
        const char *sentence;
    } cases[] = {
        {ExtractorModule::textRecognition, TextRecognitionEngine::factorySymbol, {empty.path()},
         "Text recognition is unavailable: the module VeltoraOCR.so is missing or cannot be loaded."},
        {ExtractorModule::textRecognition, TextRecognitionEngine::factorySymbol, {damaged.path(), empty.path()},
         "Text recognition is unavailable: the module VeltoraOCR.so is missing or cannot be loaded."},
        {ExtractorModule::pdf, PDFDocument::openerSymbol, {damaged.path()},
         "PDF reading is unavailable: the module VeltoraPDF.so is missing or cannot be loaded."},
        {ExtractorModule::heifImages, "maroviNoSuchEntryPoint", ExtractorModule::folders(),
         "HEIC image reading is unavailable: the module VeltoraHEIF.so is missing or cannot be loaded."},
        {ExtractorModule::images, ImageSource::imagesOpenerSymbol, {},
         "Image reading is unavailable: the module VeltoraImages.so is missing or cannot be loaded."},
        {ExtractorModule::xml, XMLEventReader::factorySymbol, {empty.path()},
         "XML and HTML reading is unavailable: the module VeltoraXML.so is missing or cannot be loaded."},
        {ExtractorModule::outlook, OutlookMessageDatabase::lookupSymbol, {empty.path()},
         "Reading Outlook's database is unavailable: the module VeltoraOutlook.so is missing or cannot be loaded."},
    };
    // The symbol is streamed so that a failure names its case.
    for (const auto &test : cases)
        EXPECT_EQ(sentenceOf(test.module, test.symbol, test.folders), test.sentence) << test.symbol;
}

// Beside the running program first; a development build also finds the modules from a
// program elsewhere in the build tree, as this test runs, and every module exports the
// entry point its callers ask for.
TEST(ExtractorModule, DevelopmentBuildFindsEveryModuleFromElsewhereInTheBuildTree)
{
    const QStringList folders = ExtractorModule::folders();
    // The first folder must be the running program's own directory, and at least one more is
    // expected for the build-tree fallback.
    ASSERT_GE(folders.size(), 2);
    EXPECT_EQ(folders.first(), QCoreApplication::applicationDirPath());

    const struct {
        const ExtractorModule &module;
        const char *symbol;
    } entryPoints[] = {
        {ExtractorModule::pdf, PDFDocument::openerSymbol},
        {ExtractorModule::pdfDictionaries, PDFPageDictionaries::openerSymbol},
        {ExtractorModule::images, ImageSource::imagesOpenerSymbol},
        {ExtractorModule::heifImages, ImageSource::heifOpenerSymbol},
        {ExtractorModule::textRecognition, TextRecognitionEngine::factorySymbol},
        {ExtractorModule::xml, XMLEventReader::factorySymbol},
        {ExtractorModule::xml, HTMLEventHandler::parserSymbol},
        {ExtractorModule::outlook, OutlookMessageDatabase::lookupSymbol},
    };
    // Each lookup searches the default folders; xml appears twice because one module exports both
    // the XML and the HTML symbols.
    for (const auto &entry : entryPoints) {
        const auto function = entry.module.function<QFunctionPointer>(entry.symbol);
        EXPECT_NE(function, nullptr) << entry.symbol;
        // A second lookup of the same symbol must give back the same pointer as the first.
        EXPECT_EQ(entry.module.function<QFunctionPointer>(entry.symbol), function) << "loaded once, found again";
    }
}
