/*
 * Tests WordPerfectConverter, which runs an external wpd2text or wpd2html tool on a document. Most
 * tests give it a ScriptedCommandRunner keyed by the tool path from executablePath, so they can
 * make the tool fail, inspect its arguments and timeout, and count its calls. Two tests run the
 * real tools on fixtures. ScopedVariable overrides PATH or TMPDIR for one test, and
 * ScopedTemporaryFolder points TMPDIR at a fresh folder so that leftover veltora-wpd-* conversion
 * folders can be counted.
 */
#include "Extractors/WordPerfectConverter.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"
#include "Support/CommandRunnerError.h"

#include "Common/TemporaryFolder.h"
#include "ScriptedCommandRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

// Exact user-facing messages; failure() returns the text so that tests compare wording, not only
// the error type.
const QString tooLarge = QStringLiteral("This WordPerfect file exceeds the 64 MB conversion limit.");
const QString missing = QStringLiteral("The WordPerfect converter is missing from this build.");

QString fixture(const char *name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/legacy/") + QLatin1String(name);
}

QString textConverter()
{
    // Empty when no converter is found, so a runner keyed by it would never match; the exit-status
    // test asserts that one exists.
    return WordPerfectConverter::executablePath(WordPerfectConversionFormat::textFormat).value_or(QString());
}

// An environment variable as a test sets it, restored when the test ends.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const QString &value)
        : m_name(name)
        , m_saved(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedVariable() { qputenv(m_name, m_saved); }

private:
    // The name is stored as a pointer, so it must outlive the object; callers pass string
    // literals.
    const char *m_name;
    QByteArray m_saved;
};

// The temporary folder of one test, so that no other test's conversions show in it.
class ScopedTemporaryFolder {
public:
    // m_folder is declared before m_variable, so it exists when TMPDIR is set to its path, and on
    // destruction TMPDIR is restored before the folder is removed.
    ScopedTemporaryFolder()
        : m_variable("TMPDIR", m_folder.path())
    {
    }

    QStringList conversionFolders() const
    {
        // QDir::Hidden makes dot-named matches count too.
        return QDir(m_folder.path()).entryList({QStringLiteral("veltora-wpd-*")}, QDir::Dirs | QDir::Hidden);
    }

private:
    TemporaryFolder m_folder;
    ScopedVariable m_variable;
};

std::optional<QString> failure(const WordPerfectConverter &converter, const QString &path)
{
    // Returns the message of any MaroviError, or nullopt when conversion succeeds.
    try {
        converter.convert(path, WordPerfectConversionFormat::textFormat);
    } catch (const MaroviError &error) {
        return error.message();
    }
    return std::nullopt;
}

}

TEST(WordPerfectConverterTest, ConvertsWithLibwpdToTextAndToHTML)
{
    const WordPerfectConverter converter;
    // The real wpd2text output is compared byte for byte, including the line feed after each
    // paragraph.
    EXPECT_EQ(converter.convert(fixture("notice.wpd"), WordPerfectConversionFormat::textFormat),
              QByteArray("Quarterly lease notice for the harbour office.\nRent is due on the first day of each month.\n"));
    const QByteArray html = converter.convert(fixture("notice.wpd"), WordPerfectConversionFormat::htmlFormat);
    EXPECT_TRUE(html.contains("<html")) << html.constData();
    EXPECT_TRUE(html.contains("Rent is due on the first day of each month."));
}

TEST(WordPerfectConverterTest, APasswordProtectedDocumentIsReportedAsSuch)
{
    const WordPerfectConversionError expected = WordPerfectConversionError::passwordProtected();
    EXPECT_EQ(expected.message(), QStringLiteral("This WordPerfect file is password-protected. Save an unprotected "
                                                 "copy in WordPerfect to index or preview it."));
    for (const WordPerfectConversionFormat format :
         {WordPerfectConversionFormat::textFormat, WordPerfectConversionFormat::htmlFormat}) {
        // Both formats must report protection with an error equal to the canonical one, not merely
        // with a similar message.
        try {
            WordPerfectConverter().convert(fixture("locked.wpd"), format);
            ADD_FAILURE() << "a protected document was converted";
        } catch (const WordPerfectConversionError &error) {
            EXPECT_EQ(error, expected);
        }
    }
}

TEST(WordPerfectConverterTest, ExitStatusThreeMeansProtectedAndOtherFailuresPassThrough)
{
    const TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("letter.wpd"), "\xFFWPC document");
    const QString tool = textConverter();
    ASSERT_FALSE(tool.isEmpty());

    const auto protectedRunner = std::make_shared<ScriptedCommandRunner>();
    // Exit status 3 alone becomes WordPerfectConversionError, whatever the tool printed.
    protectedRunner->fail(tool, std::make_exception_ptr(CommandRunnerError::nonZeroExit(tool, 3, QString())));
    EXPECT_THROW(WordPerfectConverter(protectedRunner).convert(path, WordPerfectConversionFormat::textFormat),
                 WordPerfectConversionError);

    // Status 1, status 2 even with a protection message on stderr, and a timeout all reach the
    // caller unchanged, as equality with the thrown error shows.
    const CommandRunnerError failures[] = {
        CommandRunnerError::nonZeroExit(tool, 1, QStringLiteral("ERROR: Unsupported file format!")),
        CommandRunnerError::nonZeroExit(tool, 2, QStringLiteral("password protected")),
        CommandRunnerError::timedOut(tool),
    };
    for (const CommandRunnerError &expected : failures) {
        const auto runner = std::make_shared<ScriptedCommandRunner>();
        runner->fail(tool, std::make_exception_ptr(expected));
        try {
            WordPerfectConverter(runner).convert(path, WordPerfectConversionFormat::textFormat);
            ADD_FAILURE() << "the converter's failure was swallowed";
        } catch (const CommandRunnerError &error) {
            EXPECT_EQ(error, expected);
        }
    }
}

TEST(WordPerfectConverterTest, ConvertsAPrivateCopyThatIsGoneAfterwards)
{
    const TemporaryFolder folder;
    // The explicit length keeps the NUL and the bytes after it, so the copy check covers binary
    // content.
    const QByteArray content("\xFFWPC a document\x00with a NUL", 26);
    const QString path = folder.write(QStringLiteral("letter.wpd"), content);
    const QString tool = textConverter();
    const ScopedTemporaryFolder temporary;

    struct Seen {
        QString input;
        QByteArray copy;
        mode_t mode = 0;
    } seen;
    // The failing pass checks that the copy and its folder are removed even when the tool throws.
    for (const bool succeeds : {true, false}) {
        const auto runner = std::make_shared<ScriptedCommandRunner>();
        // Runs during the tool call, while the private copy still exists: it records the path,
        // reads the copy back and takes its folder's permission bits.
        runner->reply(tool, [&seen, succeeds, tool](const QStringList &arguments) {
            seen.input = arguments.value(0);
            QFile copy(seen.input);
            if (copy.open(QIODevice::ReadOnly))
                seen.copy = copy.readAll();
            struct stat status {};
            ::stat(QFile::encodeName(QFileInfo(seen.input).absolutePath()).constData(), &status);
            seen.mode = status.st_mode & 0777;
            if (!succeeds)
                throw CommandRunnerError::nonZeroExit(tool, 1, QStringLiteral("failed"));
            return QByteArray("converted");
        });

        const WordPerfectConverter converter(runner);
        if (succeeds)
            EXPECT_EQ(converter.convert(path, WordPerfectConversionFormat::textFormat), QByteArray("converted"));
        else
            EXPECT_THROW(converter.convert(path, WordPerfectConversionFormat::textFormat), CommandRunnerError);

        ASSERT_EQ(runner->calls().size(), 1u);
        EXPECT_EQ(runner->calls().front().arguments.size(), 1);
        // The tool receives only the copy's path, and a timeout of 8.
        EXPECT_EQ(runner->calls().front().timeout, 8);
        const QFileInfo input(seen.input);
        EXPECT_EQ(input.fileName(), QStringLiteral("input.wpd"));
        // The folder is named veltora-wpd- followed by an upper-case UUID and sits directly inside
        // QDir::tempPath(), which here is the scoped TMPDIR.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^veltora-wpd-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                        .match(input.dir().dirName())
                        .hasMatch())
            << input.dir().dirName().toStdString();
        EXPECT_EQ(QFileInfo(input.absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // With mode 0700, only the owner can list or open the copy while it exists.
        EXPECT_EQ(seen.mode, mode_t(0700));
        EXPECT_EQ(seen.copy, content);
        EXPECT_FALSE(QFileInfo::exists(input.absolutePath()));
    }
    // No conversion folder is left in the scoped TMPDIR after either pass.
    EXPECT_EQ(temporary.conversionFolders(), QStringList());
}

TEST(WordPerfectConverterTest, ConvertsUpTo64MegabytesAndRefusesOneByteMore)
{
    const TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("large.wpd"));
    const QString tool = textConverter();
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    qint64 copiedSize = -1;
    runner->reply(tool, [&copiedSize](const QStringList &arguments) {
        copiedSize = QFileInfo(arguments.value(0)).size();
        return QByteArray("large");
    });
    const WordPerfectConverter converter(runner);

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize extends the empty file to exactly maximumDocumentSize bytes without writing any
        // data.
        ASSERT_TRUE(file.resize(WordPerfectConverter::maximumDocumentSize));
    }
    EXPECT_EQ(converter.convert(path, WordPerfectConversionFormat::textFormat), QByteArray("large"));
    EXPECT_EQ(copiedSize, WordPerfectConverter::maximumDocumentSize);

    // One byte more is refused before any copy: the message is tooLarge and the runner still
    // counts a single call.
    ASSERT_TRUE(QFile::resize(path, WordPerfectConverter::maximumDocumentSize + 1));
    EXPECT_EQ(failure(converter, path), tooLarge);
    EXPECT_EQ(runner->calls().size(), 1u);
}

TEST(WordPerfectConverterTest, FindsTheConverterBesideTheExecutableFirstThenInPath)
{
    const TemporaryFolder beside;
    const TemporaryFolder elsewhere;
    const TemporaryFolder empty;
    for (const QString &name : {QStringLiteral("wpd2text"), QStringLiteral("wpd2html")}) {
        for (const TemporaryFolder *folder : {&beside, &elsewhere}) {
            // Executable wpd2text and wpd2html go into both beside and elsewhere, so each lookup
            // shows which folder wins.
            const QString tool = folder->write(name, "#!/bin/sh\n");
            QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // Not executable: never taken for the converter.
    empty.write(QStringLiteral("wpd2text"), "#!/bin/sh\n");
    const ScopedVariable path("PATH", elsewhere.path());

    // The second argument is a folder searched before PATH.
    EXPECT_EQ(WordPerfectConverter::executablePath(WordPerfectConversionFormat::textFormat, beside.path()),
              beside.filePath(QStringLiteral("wpd2text")));
    EXPECT_EQ(WordPerfectConverter::executablePath(WordPerfectConversionFormat::htmlFormat, beside.path()),
              beside.filePath(QStringLiteral("wpd2html")));
    // The non-executable wpd2text in empty is skipped, so the copy on PATH is found.
    EXPECT_EQ(WordPerfectConverter::executablePath(WordPerfectConversionFormat::textFormat, empty.path()),
              elsewhere.filePath(QStringLiteral("wpd2text")));

    const ScopedVariable nowhere("PATH", empty.path());
    // With PATH pointing only at that folder, nothing qualifies and the result is nullopt.
    EXPECT_EQ(WordPerfectConverter::executablePath(WordPerfectConversionFormat::textFormat, empty.path()), std::nullopt);
}

TEST(WordPerfectConverterTest, WithoutAConverterNothingIsRun)
{
    const TemporaryFolder empty;
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    const ScopedVariable nowhere("PATH", empty.path());

    // The missing-converter message comes before any command is run, so the runner records no
    // call.
    EXPECT_EQ(failure(WordPerfectConverter(runner), fixture("notice.wpd")), missing);
    EXPECT_TRUE(runner->calls().empty());
}

TEST(WordPerfectConverterTest, AMissingDocumentOrACancelledTaskEndsBeforeAnyCopy)
{
    const auto runner = std::make_shared<ScriptedCommandRunner>();
    const ScopedTemporaryFolder temporary;
    // A nonexistent input fails with a MaroviError before any tool is run.
    EXPECT_THROW(WordPerfectConverter(runner).convert(QStringLiteral("/nonexistent/letter.wpd"),
                                                      WordPerfectConversionFormat::textFormat),
                 MaroviError);

    CancellationSource source;
    source.cancel();
    // The scope makes the cancelled token current, so convert sees it without taking a token
    // argument.
    const CancellationTokenScope scope(source.token());
    EXPECT_THROW(WordPerfectConverter(runner).convert(fixture("notice.wpd"), WordPerfectConversionFormat::textFormat),
                 CancellationError);
    EXPECT_TRUE(runner->calls().empty());
    // Neither the missing document nor the cancelled task leaves a conversion folder.
    EXPECT_EQ(temporary.conversionFolders(), QStringList());
}
