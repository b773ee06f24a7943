/*
 * Tests the Spotlight-based extractors. SpotlightDocumentExtractor runs against real legacy
 * fixtures with the installed importers. SpotlightTextExtractor runs against a
 * ScriptedCommandRunner, so each test controls what an importer prints or throws and can check
 * which tools ran with which arguments. The text extractor takes a parser version and the caller's
 * notes, then appends the importer's name and any truncation note. It throws a no-text message for
 * empty output or a non-zero exit, a no-importer message for types it has no tool for, and passes
 * other errors such as time-outs or missing files through unchanged.
 */
#include "Extractors/SpotlightDocumentExtractor.h"
#include "Extractors/SpotlightTextExtractor.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"
#include "Support/CommandRunnerError.h"

#include "Common/TemporaryFolder.h"
#include "ScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>

namespace {

// The importer path the text extractor runs for .xls files, as the scripted answers and argument
// checks below rely on.
const QString xls2csv = QStringLiteral("/usr/bin/xls2csv");
const QString parserVersion = QStringLiteral("some-parser-v1");
// Passed in as the caller's earlier notes; a successful result must keep them first.
const QStringList callerNotes{QStringLiteral("fallback: text importer")};

QString fixture(const char *name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/legacy/") + QLatin1String(name);
}

// Returns the message of any MaroviError that extract throws, or nullopt on success; other
// exception types are not caught here.
std::optional<QString> failure(const SpotlightTextExtractor &extractor, const QString &path)
{
    try {
        extractor.extract(path, parserVersion, callerNotes);
    } catch (const MaroviError &error) {
        return error.message();
    }
    return std::nullopt;
}

struct ImportedFile {
    const char *name;
    const char *importer;
    const char *text;
};

// Google Test prints a parameter through this function, so failure output shows the file name
// rather than raw struct bytes.
void PrintTo(const ImportedFile &file, std::ostream *out)
{
    *out << file.name;
}

class SpotlightImporters : public testing::TestWithParam<ImportedFile> {};

}

TEST_P(SpotlightImporters, ReadEveryTypeOfTheSpotlightEntryWithItsImporter)
{
    const ImportedFile &file = GetParam();
    const ExtractedDocument document = SpotlightDocumentExtractor().extract(fixture(file.name), CancellationToken());
    EXPECT_EQ(document.text, QString::fromUtf8(file.text));
    // Notes start with "Text importer", followed by the name of the importer that read the file.
    EXPECT_EQ(document.diagnostics, (QStringList{QStringLiteral("Text importer"), QString::fromUtf8(file.importer)}));
    EXPECT_EQ(document.parserVersion, QStringLiteral("spotlight-documents-v1"));
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
}

// The .rtfd entry is reported under "RTF extractor", which is read in-process rather than by an
// external tool.
INSTANTIATE_TEST_SUITE_P(
    LegacyFixtures, SpotlightImporters,
    testing::Values(
        // xls2csv quotes every cell; the quotes go, the one inside a cell too.
        ImportedFile{"ledger.xls", "xls2csv",
                     "Tenant,Rent,Note Zoë Ångström,950,said fine Harbour Ltd,1250.5,dredging"},
        ImportedFile{"deck.ppt", "catppt",
                     "Harbour dredging plan Budget approved by Zoë Ångström Work starts in “spring” Second slide: timeline"},
        ImportedFile{"lease.odt", "OpenDocument reader",
                     "Lease renewal The tenant, Zoë Ångström, renews the “lease” for twelve months. Rent: 950 €. The "
                     "harbour office keeps the deposit until the keys are returned. Check the deposit amount. Term Twelve "
                     "months Signed at the harbour office on the first day of the month, witnessed by the clerk."},
        ImportedFile{"ledger.ods", "OpenDocument reader",
                     "Tenant Rent Note Zoë Ångström 950 said fine Harbour Ltd 1250.5 dredging"},
        ImportedFile{"deck.odp", "OpenDocument reader",
                     "Harbour dredging plan Budget approved by Zoë Ångström Work starts in “spring” Speaker note: mention "
                     "the permit. Second slide: timeline"},
        ImportedFile{"memo.pages", "pages2text",
                     "Quarterly memo from Zoë about the “harbour” project. Dredging starts in spring."},
        ImportedFile{"deck.key", "key2text", "Speaker notes on the harbour budget. Sticky reminder about the permit."},
        ImportedFile{"budget.numbers", "numbers2text", "Harbour Dredging 1250"},
        ImportedFile{"note.rtfd", "RTF extractor", "Harbour notes by Zoë and “quoted” words. Second line."}),
    [](const testing::TestParamInfo<ImportedFile> &info) {
        // Test names may hold only letters, digits and underscores, so each dot becomes an
        // underscore, e.g. ledger.xls → ledger_xls.
        return QString::fromUtf8(info.param.name).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
    });

TEST(SpotlightDocumentExtractorTest, HoldsTheStandardEntrysExtensionsAndVersion)
{
    const SpotlightDocumentExtractor extractor;
    EXPECT_EQ(extractor.supportedExtensions(),
              (QSet<QString>{QStringLiteral("xls"), QStringLiteral("ppt"), QStringLiteral("pages"),
                             QStringLiteral("numbers"), QStringLiteral("key"), QStringLiteral("odt"),
                             QStringLiteral("ods"), QStringLiteral("odp"), QStringLiteral("rtfd")}));
    EXPECT_EQ(extractor.parserVersion(), QStringLiteral("spotlight-documents-v1"));
}

TEST(SpotlightDocumentExtractorTest, ACancelledExtractionStartsNoImporter)
{
    CancellationSource source;
    source.cancel();
    // SpotlightDocumentExtractor gets the token directly.
    EXPECT_THROW(SpotlightDocumentExtractor().extract(fixture("ledger.xls"), source.token()), CancellationError);

    const auto runner = std::make_shared<ScriptedCommandRunner>();
    // SpotlightTextExtractor takes no token argument, so the cancelled token is put in effect
    // through a CancellationTokenScope for as long as scope lives.
    const CancellationTokenScope scope(source.token());
    EXPECT_THROW(SpotlightTextExtractor(runner).extract(fixture("ledger.xls"), parserVersion, callerNotes),
                 CancellationError);
    EXPECT_TRUE(runner->calls().empty());
}

TEST(SpotlightTextExtractorTest, FilesThatNoImporterReadsHaveNoText)
{
    const TemporaryFolder folder;
    const QString brokenWorkbook = folder.write(QStringLiteral("broken.xls"), "not a workbook");
    const QString brokenText = folder.write(QStringLiteral("broken.odt"), "not an archive");
    const QString brokenPages = folder.write(QStringLiteral("broken.pages"), "not a Pages document");
    const SpotlightTextExtractor extractor;
    for (const QString &path : {brokenWorkbook, brokenText, brokenPages}) {
        // The real importers run on files whose content does not match their extension, and each
        // failure must become the no-text message.
        EXPECT_EQ(failure(extractor, path), QStringLiteral("The text importer found no text in this file"))
            << path.toStdString();
    }
}

TEST(SpotlightTextExtractorTest, AnRTFDPackageIsReadThroughItsTXTrtf)
{
    const TemporaryFolder folder;
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    const SpotlightTextExtractor extractor(runner);

    folder.write(QStringLiteral("pictures.rtfd/image.png"), "\x89PNG");
    // A package with no TXT.rtf inside gives the no-text message.
    EXPECT_EQ(failure(extractor, folder.filePath(QStringLiteral("pictures.rtfd"))), SpotlightTextExtractor::noTextMessage);

    // Too deeply nested for the in-process reader, so the RTF extractor hands it to unrtf.
    const QString deep = folder.write(QStringLiteral("deep.rtfd/TXT.rtf"),
                                      "{\\rtf1 " + QByteArray(1001, '{') + "text" + QByteArray(1001, '}') + "}");
    runner->answer(QStringLiteral("/usr/bin/unrtf"), "Deeply nested text\n");
    const ExtractedDocument document =
        extractor.extract(folder.filePath(QStringLiteral("deep.rtfd")), parserVersion, callerNotes);
    // The trailing newline of the scripted unrtf output is trimmed away.
    EXPECT_EQ(document.text, QStringLiteral("Deeply nested text"));
    EXPECT_EQ(document.diagnostics, (QStringList{QStringLiteral("fallback: text importer"), QStringLiteral("RTF extractor"),
                                                 QStringLiteral("fallback: unrtf")}));
    // unrtf receives the TXT.rtf inside the package as its last argument, not the package
    // directory.
    EXPECT_EQ(runner->calls().back().arguments.last(), deep);

    // Nothing is scripted here, so unrtf fails like a tool exiting with status 1, and that still
    // ends as the no-text message.
    const auto failing = std::make_shared<ScriptedCommandRunner>();
    EXPECT_EQ(failure(SpotlightTextExtractor(failing), folder.filePath(QStringLiteral("deep.rtfd"))),
              SpotlightTextExtractor::noTextMessage);
}

TEST(SpotlightTextExtractorTest, TypesWithoutAnImporterSaySoWithoutRunningAnything)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    const SpotlightTextExtractor extractor(runner);
    for (const char *name : {"lease.doc", "notice.wpd"})
        EXPECT_EQ(failure(extractor, fixture(name)), SpotlightTextExtractor::noImporterMessage) << name;
    // The .doc and .wpd types give the no-importer message without a single call on the runner.
    EXPECT_TRUE(runner->calls().empty());
}

TEST(SpotlightTextExtractorTest, ANonexistentFileFailsWithItsSystemError)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    try {
        SpotlightTextExtractor(runner).extract(QStringLiteral("/nonexistent/ledger.xls"), parserVersion, callerNotes);
        ADD_FAILURE() << "a missing file was read";
    } catch (const PosixError &error) {
        // The missing file is reported as ENOENT before any importer is asked to run.
        EXPECT_EQ(error.code(), ENOENT);
    }
    EXPECT_TRUE(runner->calls().empty());
}

TEST(SpotlightTextExtractorTest, CleansTheImportersOutputAndRefusesOutputWithoutText)
{
    struct Case {
        QByteArray output;
        std::optional<QString> text;
    };
    // In the first case, quotes around cells and doubled quotes inside them are removed, and blank
    // lines and the form feed collapse to single spaces. In the second, the NUL becomes a space
    // and the invalid byte 0xFF becomes U+FFFD. "(null)" with or without quotes, whitespace, empty
    // quoted cells and empty output all count as no text.
    const Case cases[] = {
        {QByteArrayLiteral("\"Rent\",\"950\"\n\n\"said \"\"fine\"\"\"\f"), QStringLiteral("Rent,950 said fine")},
        {QByteArrayLiteral("a\x00" "b \xFF c"), QStringLiteral("a b \uFFFD c")},
        {"(null)\n", std::nullopt},
        {" \"(null)\" ", std::nullopt},
        {"  \n \n\t", std::nullopt},
        {"\"\"\n\"\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &test : cases) {
        const auto runner = std::make_shared<ScriptedCommandRunner>();
        runner->answer(xls2csv, test.output);
        const SpotlightTextExtractor extractor(runner);
        if (test.text) {
            const ExtractedDocument document = extractor.extract(fixture("ledger.xls"), parserVersion, callerNotes);
            EXPECT_EQ(document.text, *test.text);
            EXPECT_EQ(document.parserVersion, parserVersion);
            EXPECT_EQ(document.diagnostics, (QStringList{QStringLiteral("fallback: text importer"), QStringLiteral("xls2csv")}));
        } else {
            EXPECT_EQ(failure(extractor, fixture("ledger.xls")), SpotlightTextExtractor::noTextMessage)
                << test.output.constData();
        }
        // Exactly one run per case, found text or not, with "-d utf-8" followed by the file path.
        ASSERT_EQ(runner->calls().size(), 1u);
        EXPECT_EQ(runner->calls().front().arguments,
                  (QStringList{QStringLiteral("-d"), QStringLiteral("utf-8"), fixture("ledger.xls")}));
    }
}

TEST(SpotlightTextExtractorTest, AnImporterThatGivesUpFindsNoTextButOtherRunFailuresPassThrough)
{
    const auto givingUp = std::make_shared<ScriptedCommandRunner>();
    givingUp->fail(xls2csv, std::make_exception_ptr(CommandRunnerError::nonZeroExit(xls2csv, 1, QString())));
    // An exit status of 1 is taken to mean the importer found nothing.
    EXPECT_EQ(failure(SpotlightTextExtractor(givingUp), fixture("ledger.xls")), SpotlightTextExtractor::noTextMessage);

    const auto stuck = std::make_shared<ScriptedCommandRunner>();
    const CommandRunnerError timedOut = CommandRunnerError::timedOut(xls2csv);
    stuck->fail(xls2csv, std::make_exception_ptr(timedOut));
    try {
        SpotlightTextExtractor(stuck).extract(fixture("ledger.xls"), parserVersion, callerNotes);
        ADD_FAILURE() << "a time-out was swallowed";
    } catch (const CommandRunnerError &error) {
        // A time-out is rethrown as the same CommandRunnerError rather than turned into the
        // no-text message.
        EXPECT_EQ(error, timedOut);
    }
}

TEST(SpotlightTextExtractorTest, ALongTextIsCappedAndTheNoteFollowsTheCallersNotes)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    // Ten characters past the limit, so the output is cut to exactly extractedTextCharacterLimit.
    runner->answer(xls2csv, QByteArray(TextUtilities::extractedTextCharacterLimit + 10, 'x'));

    const ExtractedDocument document =
        SpotlightTextExtractor(runner).extract(fixture("ledger.xls"), parserVersion, callerNotes);

    EXPECT_EQ(document.text.size(), TextUtilities::extractedTextCharacterLimit);
    // The truncation note follows the caller's note and the importer's name.
    EXPECT_EQ(document.diagnostics, (QStringList{QStringLiteral("fallback: text importer"), QStringLiteral("xls2csv"),
                                                 QStringLiteral("Truncated: extracted text exceeded 4 MB cap")}));
}
