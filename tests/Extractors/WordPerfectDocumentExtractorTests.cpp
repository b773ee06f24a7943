/*
 * Tests how WordPerfectDocumentExtractor picks its text source. It tries the WordPerfect converter
 * first, falls back to a `strings -a` run through the command runner, and after that takes the
 * Spotlight step's error. A password-protected file or a cancellation stops extraction at once.
 * ScriptedConverter and ScriptedCommandRunner let each test choose what the converter and the
 * external commands return, so the tests can check which readers were reached. The `extractor`
 * helper wires one runner into both the Spotlight extractor and the strings fallback.
 */
#include "Extractors/SpotlightTextExtractor.h"
#include "Extractors/WordPerfectDocumentExtractor.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CommandRunnerError.h"

#include "Common/TemporaryFolder.h"
#include "ScriptedCommandRunner.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QString strings = QStringLiteral("/usr/bin/strings");
// Diagnostic each document carries to name the reader that produced its text: the converter or the
// strings fallback.
const QString parserNote = QStringLiteral("WordPerfect document parser");
const QString stringsNote = QStringLiteral("strings fallback");

QString fixture(const char *name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/legacy/") + QLatin1String(name);
}

// A converter whose answer the test chooses.
class ScriptedConverter final : public WordPerfectConverting {
public:
    // The answer is called on every convert, so a throwing answer fails each call the same way.
    explicit ScriptedConverter(std::function<QByteArray()> answer)
        : m_answer(std::move(answer))
    {
    }

    QByteArray convert(const QString &, WordPerfectConversionFormat format) const override
    {
        // The counter is mutable and atomic so the const convert can still count its calls.
        ++calls;
        // Every conversion the extractor asks for must request plain text.
        EXPECT_EQ(format, WordPerfectConversionFormat::textFormat);
        return m_answer();
    }

    mutable std::atomic<int> calls = 0;

private:
    std::function<QByteArray()> m_answer;
};

// Keeps the exception_ptr and rethrows it on each call, so one failure can be replayed any number
// of times.
std::shared_ptr<ScriptedConverter> converterFailingWith(std::exception_ptr error)
{
    return std::make_shared<ScriptedConverter>([error]() -> QByteArray { std::rethrow_exception(error); });
}

std::shared_ptr<ScriptedConverter> converterMissing()
{
    return converterFailingWith(
        std::make_exception_ptr(ExtractionError(QStringLiteral("The WordPerfect converter is missing from this build."))));
}

WordPerfectDocumentExtractor extractor(const std::shared_ptr<ScriptedCommandRunner> &runner,
                                       std::shared_ptr<const WordPerfectConverting> converter)
{
    // The strings fallback and the Spotlight step share this one runner, so the runner's call list
    // shows every external command either of them started.
    return WordPerfectDocumentExtractor({QStringLiteral("wpd")}, QStringLiteral("libwpd-wpd-v2"),
                                        SpotlightTextExtractor(runner), runner, std::move(converter));
}

// Gives the message of any MaroviError that extract throws, or nullopt when extraction succeeds;
// exceptions of other types pass through to the test.
std::optional<QString> failure(const WordPerfectDocumentExtractor &extractor, const QString &path)
{
    try {
        extractor.extract(path, CancellationToken());
    } catch (const MaroviError &error) {
        return error.message();
    }
    return std::nullopt;
}

}

TEST(WordPerfectDocumentExtractorTest, ReadsWordPerfectWithLibwpdAndProtectedFilesFailAtOnce)
{
    // The default-constructed extractor needs no scripted runner or converter to read the
    // fixtures.
    const WordPerfectDocumentExtractor standard;
    const ExtractedDocument document = standard.extract(fixture("notice.wpd"), CancellationToken());
    EXPECT_EQ(document.text, QStringLiteral("Quarterly lease notice for the harbour office. Rent is due on the first day "
                                            "of each month."));
    EXPECT_EQ(document.diagnostics, QStringList{parserNote});
    EXPECT_EQ(document.parserVersion, QStringLiteral("libwpd-wpd-v2"));
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);

    // A locked file fails with the password error itself rather than any fallback's error.
    EXPECT_EQ(failure(standard, fixture("locked.wpd")), WordPerfectConversionError::passwordProtected().message());
}

TEST(WordPerfectDocumentExtractorTest, AFileLibwpdCannotReadIsReadByStrings)
{
    const ExtractedDocument document =
        WordPerfectDocumentExtractor().extract(fixture("not-wordperfect.wpd"), CancellationToken());
    EXPECT_EQ(document.text, QStringLiteral("Tenancy ledger kept in plain text rent 950"));
    EXPECT_EQ(document.diagnostics, QStringList{stringsNote});
}

TEST(WordPerfectDocumentExtractorTest, TheConvertersTextIsCleanedAndKeptEvenWhenEmpty)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    // The expected text shows the invalid byte turned into U+FFFD, and each whitespace run,
    // including the one that begins with the NUL, folded to one space.
    const auto invalid = std::make_shared<ScriptedConverter>([] { return QByteArrayLiteral("Caf\xE9\n\n r\xC3\xA9sum\xC3\xA9\x00 end"); });
    const ExtractedDocument document = extractor(runner, invalid).extract(fixture("notice.wpd"), CancellationToken());
    EXPECT_EQ(document.text, QStringLiteral("Caf\uFFFD résumé end"));
    EXPECT_EQ(document.diagnostics, QStringList{parserNote});

    // Text that is only whitespace cleans to an empty string, yet it still counts as the
    // converter's result and does not trigger the fallback.
    const auto blank = std::make_shared<ScriptedConverter>([] { return QByteArray(" \n\t "); });
    const ExtractedDocument empty = extractor(runner, blank).extract(fixture("notice.wpd"), CancellationToken());
    EXPECT_EQ(empty.text, QString());
    EXPECT_EQ(empty.diagnostics, QStringList{parserNote});
    // Neither conversion ran an external command.
    EXPECT_TRUE(runner->calls().empty());
}

TEST(WordPerfectDocumentExtractorTest, APasswordProtectedDocumentReachesNoOtherReader)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    // The strings answer is ready, so an empty call list shows the fallback was skipped on purpose
    // and did not simply fail.
    runner->answer(strings, "readable runs");
    const auto locked =
        converterFailingWith(std::make_exception_ptr(WordPerfectConversionError::passwordProtected()));

    EXPECT_THROW(extractor(runner, locked).extract(fixture("notice.wpd"), CancellationToken()),
                 WordPerfectConversionError);
    EXPECT_TRUE(runner->calls().empty());
}

TEST(WordPerfectDocumentExtractorTest, AnyOtherConverterFailureFallsBackToStrings)
{
    // Missing converter, size limit, timeout and non-zero exit are all treated alike and hand over
    // to strings.
    const std::exception_ptr failures[] = {
        std::make_exception_ptr(ExtractionError(QStringLiteral("The WordPerfect converter is missing from this build."))),
        std::make_exception_ptr(ExtractionError(QStringLiteral("This WordPerfect file exceeds the 64 MB conversion limit."))),
        std::make_exception_ptr(CommandRunnerError::timedOut(QStringLiteral("/usr/bin/wpd2text"))),
        std::make_exception_ptr(CommandRunnerError::nonZeroExit(QStringLiteral("/usr/bin/wpd2text"), 1, QString())),
    };
    for (const std::exception_ptr &error : failures) {
        const auto runner = std::make_shared<ScriptedCommandRunner>();
        runner->answer(strings, "WPC\nLease  notice\n");
        const ExtractedDocument document =
            extractor(runner, converterFailingWith(error)).extract(fixture("notice.wpd"), CancellationToken());
        // The strings output "WPC\nLease  notice\n" comes back with its line breaks and double
        // space folded into single spaces.
        EXPECT_EQ(document.text, QStringLiteral("WPC Lease notice"));
        EXPECT_EQ(document.diagnostics, QStringList{stringsNote});
        EXPECT_EQ(document.parserVersion, QStringLiteral("libwpd-wpd-v2"));
        ASSERT_EQ(runner->calls().size(), 1u);
        EXPECT_EQ(runner->calls().front().arguments, (QStringList{QStringLiteral("-a"), fixture("notice.wpd")}));
        // Strings runs with "-a" and the file path, under a 15-second timeout.
        EXPECT_EQ(runner->calls().front().timeout, 15);
    }
}

TEST(WordPerfectDocumentExtractorTest, WhenStringsFindsNothingTheSpotlightStepsErrorStands)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    // The strings output is whitespace only, so the fallback yields nothing and the error from the
    // Spotlight step is what extract reports.
    runner->answer(strings, " \n \n");
    EXPECT_EQ(failure(extractor(runner, converterMissing()), fixture("notice.wpd")),
              SpotlightTextExtractor::noImporterMessage);
}

TEST(WordPerfectDocumentExtractorTest, AFailingStringsRunEndsTheExtractionWithItsError)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    const CommandRunnerError expected = CommandRunnerError::timedOut(strings);
    // A failing strings run is not caught: its own error, equal to this one, leaves extract.
    runner->fail(strings, std::make_exception_ptr(expected));
    try {
        extractor(runner, converterMissing()).extract(fixture("notice.wpd"), CancellationToken());
        ADD_FAILURE() << "the strings failure was swallowed";
    } catch (const CommandRunnerError &error) {
        EXPECT_EQ(error, expected);
    }
}

TEST(WordPerfectDocumentExtractorTest, CancellationIsNeverTurnedIntoAFallback)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    runner->answer(strings, "text");
    CancellationSource source;
    // The converter cancels the token and then throws CancellationError, as a converter that
    // notices a cancellation would.
    const auto cancelling = std::make_shared<ScriptedConverter>([&source]() -> QByteArray {
        source.cancel();
        throw CancellationError();
    });
    EXPECT_THROW(extractor(runner, cancelling).extract(fixture("notice.wpd"), source.token()), CancellationError);

    // A converter that fails just as the task is cancelled hands over to nothing either.
    CancellationSource late;
    const auto failing = std::make_shared<ScriptedConverter>([&late]() -> QByteArray {
        late.cancel();
        throw ExtractionError(QStringLiteral("The WordPerfect converter is missing from this build."));
    });
    // Because the token is already cancelled when the converter fails, extract reports the
    // cancellation instead of the converter's error.
    EXPECT_THROW(extractor(runner, failing).extract(fixture("notice.wpd"), late.token()), CancellationError);
    // Neither converter failure led to a strings run.
    EXPECT_TRUE(runner->calls().empty());
}
