/*
 * Pins the extension-to-parser-version table of the standard registry, in both its in-process and
 * isolated forms. The first test builds each form, maps every extension to its extractor's
 * parserVersion and compares the map with expectedVersions. It also checks that each extractor
 * claims the extension it is filed under. The second test checks that each in-process extension
 * has an isolated counterpart declaring the same extensions.
 */
#include "Extractors/ExtractionRegistry.h"
#include "Extractors/StandardExtractionRegistry.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>

namespace {

// Every extension the system reads, with the parser version stored for its documents.
// A changed version re-extracts every such file, so this table changes only on purpose.
const std::map<QString, QString> expectedVersions {
    {"pdf", "pdfkit-ocr-v1"},
    {"docx", "docx-ooxml-v3"},
    {"doc", "textutil-doc-v1"},
    {"wpd", "libwpd-wpd-v2"},
    {"txt", "plaintext-v2"}, {"md", "plaintext-v2"}, {"csv", "plaintext-v2"}, {"log", "plaintext-v2"},
    {"swift", "plaintext-v2"}, {"py", "plaintext-v2"}, {"js", "plaintext-v2"}, {"ts", "plaintext-v2"},
    {"json", "plaintext-v2"}, {"xml", "plaintext-v2"}, {"yaml", "plaintext-v2"}, {"yml", "plaintext-v2"},
    {"rtf", "textutil-rtf-v1"},
    {"html", "textutil-html-v1"}, {"htm", "textutil-html-v1"},
    {"xlsx", "xlsx-ooxml-v2"},
    {"pptx", "pptx-zip-v3"},
    {"olk15message", "olk15-v2"},
    {"xls", "spotlight-documents-v1"}, {"ppt", "spotlight-documents-v1"}, {"pages", "spotlight-documents-v1"},
    {"numbers", "spotlight-documents-v1"}, {"key", "spotlight-documents-v1"}, {"odt", "spotlight-documents-v1"},
    {"ods", "spotlight-documents-v1"}, {"odp", "spotlight-documents-v1"}, {"rtfd", "spotlight-documents-v1"},
    {"eml", "rfc822-v1"}, {"emlx", "rfc822-v1"},
    {"jpg", "image-ocr-v1"}, {"jpeg", "image-ocr-v1"}, {"png", "image-ocr-v1"}, {"tif", "image-ocr-v1"},
    {"tiff", "image-ocr-v1"}, {"heic", "image-ocr-v1"},
};

TEST(StandardExtractionRegistry, BothFormsListTheSameExtensionsAndParserVersions)
{
    // Counting the entries first catches one lost in editing, since a repeated key in a std::map
    // initializer is silently dropped.
    ASSERT_EQ(expectedVersions.size(), 39u);
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "isolated" : "in-process");
        const ExtractionRegistry registry = StandardExtractionRegistry::make(isolated);
        std::map<QString, QString> versions;
        for (const auto &[extension, extractor] : registry.extractorsByExtension()) {
            versions.emplace(extension, extractor.parserVersion());
            EXPECT_TRUE(extractor.supportedExtensions().contains(extension)) << qPrintable(extension);
        }
        // Equality of the whole map fails on any extra, missing or re-versioned extension.
        EXPECT_EQ(versions, expectedVersions);
    }
}

TEST(StandardExtractionRegistry, AnIsolatedEntryKeepsTheExtensionsOfItsExtractor)
{
    const ExtractionRegistry inProcess = StandardExtractionRegistry::make(false);
    const ExtractionRegistry isolated = StandardExtractionRegistry::make(true);
    for (const auto &[extension, extractor] : inProcess.extractorsByExtension()) {
        // Only the in-process side drives this loop, so an extension found only in the isolated
        // form passes here and is caught by the first test.
        const std::optional<AnyDocumentExtractor> counterpart = isolated.extractor(extension);
        ASSERT_TRUE(counterpart.has_value()) << qPrintable(extension);
        EXPECT_EQ(counterpart->supportedExtensions(), extractor.supportedExtensions()) << qPrintable(extension);
    }
}

}
