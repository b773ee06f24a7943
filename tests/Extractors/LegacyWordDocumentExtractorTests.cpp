/*
 * Tests the legacy Word extractor's fallback chain. It runs antiword first, moves to catdoc when
 * antiword fails or prints nothing, and hands over to the Spotlight text extractor when catdoc
 * also gives nothing. Most tests give a scripted command runner to both the extractor and its
 * Spotlight fallback, and script each tool's output or failure by executable path. They then check
 * the text, the diagnostics that name the tool that produced it, and which executables ran. Two
 * tests run the default-constructed extractor with the real tools on fixture files, and the
 * cancellation tests check that a cancelled token stops the chain instead of moving on to the next
 * tool.
 */
#include "Extractors/LegacyWordDocumentExtractor.h"
#include "Extractors/SpotlightTextExtractor.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CommandRunnerError.h"

#include "Common/TemporaryFolder.h"
#include "ScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const QString antiword = QStringLiteral("/usr/bin/antiword");
const QString catdoc = QStringLiteral("/usr/bin/catdoc");
// Content for the synthetic .doc files: header bytes followed by filler text. The extractor
// accepts these files as Word documents, so it goes on to ask the scripted tools.
const QByteArray wordSignature = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest of a compound file");

QString fixture(const char *name)
{
    // The fixture directory macro expands to a string literal, so it joins "/legacy/" at compile
    // time.
    return QStringLiteral(MAROVI_FIXTURES_DIR "/legacy/") + QLatin1String(name);
}

LegacyWordDocumentExtractor scriptedExtractor(const std::shared_ptr<ScriptedCommandRunner> &runner)
{
    // The same runner also backs the Spotlight fallback, so every command in the chain, fallback
    // importers included, is scripted and recorded in one place. "doc" is the accepted extension,
    // and "textutil-doc-v1" is the parser version every result must carry.
    return LegacyWordDocumentExtractor({QStringLiteral("doc")}, QStringLiteral("textutil-doc-v1"), runner,
                                       SpotlightTextExtractor(runner));
}

std::exception_ptr exitFailure(const QString &tool)
{
    // A non-zero exit failure with status 1 for the given tool, wrapped as an exception pointer
    // for the runner to throw when that tool is called.
    return std::make_exception_ptr(CommandRunnerError::nonZeroExit(tool, 1, QStringLiteral("cannot read")));
}

// Returns the message of any MaroviError the extraction throws, or nullopt when it succeeds.
// Comparing the result with an expected message therefore also fails when nothing was thrown.
std::optional<QString> failure(const LegacyWordDocumentExtractor &extractor, const QString &path)
{
    try {
        extractor.extract(path, CancellationToken());
    } catch (const MaroviError &error) {
        return error.message();
    }
    return std::nullopt;
}

}

TEST(LegacyWordDocumentExtractorTest, ReadsAWordDocumentWithAntiword)
{
    // The default extractor runs the tools installed on the machine against the fixture.
    const ExtractedDocument document = LegacyWordDocumentExtractor().extract(fixture("lease.doc"), CancellationToken());

    // The accented names, curly quotes and euro sign only match if antiword's output is read as
    // UTF-8. On a mismatch the whole text is printed.
    EXPECT_TRUE(document.text.startsWith(QStringLiteral(
        "Lease renewal The tenant, Zoë Ångström, renews the “lease” for twelve months. Rent: 950 €.")))
        << document.text.toStdString();
    EXPECT_TRUE(document.text.contains(QStringLiteral("The harbour office keeps the deposit until the keys are returned.")));
    EXPECT_TRUE(document.text.endsWith(QStringLiteral("witnessed by the clerk.")));
    // Diagnostics name the tool that produced the text. A plain text extraction sets no deep-OCR
    // flag, OCR checkpoint or page map.
    EXPECT_EQ(document.diagnostics, QStringList{QStringLiteral("antiword")});
    EXPECT_EQ(document.parserVersion, QStringLiteral("textutil-doc-v1"));
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
}

TEST(LegacyWordDocumentExtractorTest, ADocumentAntiwordRefusesIsReadByCatdoc)
{
    // antiword refuses memo.doc, so the expected text and diagnostic come from catdoc.
    const ExtractedDocument document = LegacyWordDocumentExtractor().extract(fixture("memo.doc"), CancellationToken());

    EXPECT_EQ(document.text, QStringLiteral("Short memo."));
    EXPECT_EQ(document.diagnostics, QStringList{QStringLiteral("catdoc")});
}

TEST(LegacyWordDocumentExtractorTest, AnyOtherFileWithADocNameFailsAsNeitherWordNorRTF)
{
    const QString neither = QStringLiteral("The file is neither a Word nor an RTF document.");
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    // antiword fails, and the file's content is neither Word nor RTF, so the extractor reports the
    // "neither" message without handing over to catdoc.
    runner->fail(antiword, exitFailure(antiword));
    EXPECT_EQ(failure(scriptedExtractor(runner), fixture("not-word.doc")), neither);
    // catdoc would copy an image through as if it were text.
    EXPECT_EQ(runner->executables(), QStringList{antiword});

    // The same message is expected from the real tools, both for the fixture and for a plain text
    // file saved under a .doc name.
    const TemporaryFolder folder;
    for (const QString &path : {fixture("not-word.doc"),
                                folder.write(QStringLiteral("notes.doc"), "Plain notes saved under a Word name.\n")})
        EXPECT_EQ(failure(LegacyWordDocumentExtractor(), path), neither) << path.toStdString();
}

TEST(LegacyWordDocumentExtractorTest, RunsAntiwordWithItsUTF8MappingAndNoWrapping)
{
    const TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("letter.doc"), wordSignature);
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    // The literal keeps its embedded NUL byte. The blank line, the doubled spaces and the NUL each
    // collapse to a single space and the trailing newline is trimmed, which gives "Dear tenant,
    // the rent is due."
    runner->answer(antiword, QByteArrayLiteral("Dear tenant,\n\n  the rent\x00is due.\n"));

    const ExtractedDocument document = scriptedExtractor(runner).extract(path, CancellationToken());

    EXPECT_EQ(document.text, QStringLiteral("Dear tenant, the rent is due."));
    ASSERT_EQ(runner->calls().size(), 1u);
    const ScriptedCommandRunner::Call call = runner->calls().front();
    // Exactly these arguments are expected: -m UTF-8.txt for the UTF-8 mapping, -w 0 for no
    // wrapping, then the file path.
    EXPECT_EQ(call.arguments, (QStringList{QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), QStringLiteral("-w"),
                                           QStringLiteral("0"), path}));
    EXPECT_EQ(call.timeout, 30);
}

TEST(LegacyWordDocumentExtractorTest, WhiteSpaceFromAntiwordIsAnEmptyDocumentAndEndsTheSearch)
{
    const TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("blank.doc"), wordSignature);
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    // Whitespace counts as an answer: it yields an empty text, and catdoc's scripted output stays
    // unread. The next test shows that an empty answer hands over instead.
    runner->answer(antiword, " \n\t\n");
    runner->answer(catdoc, "never read");

    const ExtractedDocument document = scriptedExtractor(runner).extract(path, CancellationToken());

    EXPECT_EQ(document.text, QString());
    EXPECT_EQ(document.diagnostics, QStringList{QStringLiteral("antiword")});
    EXPECT_EQ(runner->executables(), QStringList{antiword});
}

TEST(LegacyWordDocumentExtractorTest, NoOutputFromAntiwordOrAFailureHandsOverToCatdoc)
{
    const TemporaryFolder folder;
    const QString word = folder.write(QStringLiteral("old.doc"), wordSignature);
    // A file that starts with an RTF header but carries a .doc name; it must reach catdoc just
    // like the Word file.
    const QString rtf = folder.write(QStringLiteral("saved-as-rtf.doc"), "{\\rtf1 Hello}");

    // An empty antiword output and an antiword failure must both lead to the same catdoc result.
    for (const bool antiwordFails : {false, true}) {
        const auto runner = std::make_shared<ScriptedCommandRunner>();
        if (antiwordFails)
            runner->fail(antiword, exitFailure(antiword));
        else
            runner->answer(antiword, "");
        // catdoc's doubled space and line breaks collapse to "Old Word text".
        runner->answer(catdoc, "Old  Word\ntext\n");
        for (const QString &path : {word, rtf}) {
            const ExtractedDocument document = scriptedExtractor(runner).extract(path, CancellationToken());
            EXPECT_EQ(document.text, QStringLiteral("Old Word text"));
            EXPECT_EQ(document.diagnostics, QStringList{QStringLiteral("catdoc")});
        }
        // The runner is shared by both paths and the RTF file is extracted second, so the last
        // recorded call is catdoc on the RTF file.
        const ScriptedCommandRunner::Call call = runner->calls().back();
        EXPECT_EQ(call.arguments, (QStringList{QStringLiteral("-d"), QStringLiteral("utf-8"), rtf}));
        EXPECT_EQ(call.timeout, 30);
    }
}

TEST(LegacyWordDocumentExtractorTest, EmptyOrFailedCatdocLeavesTheDocumentToSpotlight)
{
    const TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("old.doc"), wordSignature);
    for (const bool catdocFails : {false, true}) {
        const auto runner = std::make_shared<ScriptedCommandRunner>();
        runner->answer(antiword, "");
        if (catdocFails)
            runner->fail(catdoc, exitFailure(catdoc));
        else
            runner->answer(catdoc, " \n \f ");
        // Once antiword and catdoc have both given nothing, the error is the Spotlight extractor's
        // no-importer message, and the runner records no executable beyond the two tools.
        EXPECT_EQ(failure(scriptedExtractor(runner), path), SpotlightTextExtractor::noImporterMessage);
        EXPECT_EQ(runner->executables(), (QStringList{antiword, catdoc}));
    }
}

TEST(LegacyWordDocumentExtractorTest, TheSpotlightFallbackKeepsTheParserVersionAndSaysWhereTheTextCameFrom)
{
    // A spreadsheet saved under a Word extension goes all the way down to the importer
    // that its real type has, which shows what the fallback hands over.
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    runner->fail(antiword, exitFailure(antiword));
    // antiword fails on the spreadsheet fixture, and xls2csv is the importer the fallback reaches;
    // its quoted CSV line becomes "Rent,950".
    runner->answer(QStringLiteral("/usr/bin/xls2csv"), "\"Rent\",\"950\"\n");

    const ExtractedDocument document = scriptedExtractor(runner).extract(fixture("ledger.xls"), CancellationToken());

    EXPECT_EQ(document.text, QStringLiteral("Rent,950"));
    EXPECT_EQ(document.parserVersion, QStringLiteral("textutil-doc-v1"));
    // The fallback's own diagnostic comes before the name of the importer it used.
    EXPECT_EQ(document.diagnostics, (QStringList{QStringLiteral("fallback: text importer"), QStringLiteral("xls2csv")}));
}

TEST(LegacyWordDocumentExtractorTest, CancellationIsNeverTurnedIntoTheNextStep)
{
    const TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("old.doc"), wordSignature);

    const auto idle = std::make_shared<ScriptedCommandRunner>();
    CancellationSource cancelled;
    // With a token cancelled beforehand, extraction throws before any tool is run.
    cancelled.cancel();
    EXPECT_THROW(scriptedExtractor(idle).extract(path, cancelled.token()), CancellationError);
    EXPECT_TRUE(idle->calls().empty());

    const auto runner = std::make_shared<ScriptedCommandRunner>();
    CancellationSource source;
    // The antiword call cancels the source and throws. The catdoc answer must stay unread, because
    // cancellation propagates instead of counting as a tool failure.
    runner->reply(antiword, [&source](const QStringList &) -> QByteArray {
        source.cancel();
        throw CancellationError();
    });
    runner->answer(catdoc, "never read");
    EXPECT_THROW(scriptedExtractor(runner).extract(path, source.token()), CancellationError);
    EXPECT_EQ(runner->executables(), QStringList{antiword});
}

TEST(LegacyWordDocumentExtractorTest, TheToolsSeeTheExtractionsToken)
{
    const TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("old.doc"), wordSignature);
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    CancellationSource source;
    CancellationToken seen;
    // Captures the token that is current while the tool runs. It must equal the extraction's
    // token, so extract makes its token current around tool calls.
    runner->reply(antiword, [&seen](const QStringList &) {
        seen = CancellationToken::current();
        return QByteArray("text");
    });

    scriptedExtractor(runner).extract(path, source.token());

    EXPECT_EQ(seen, source.token());
}
