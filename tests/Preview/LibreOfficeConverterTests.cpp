/*
 * Tests the sandbox probe and the LibreOffice converter: what it refuses to run, which outputs it
 * accepts, and how its time-out ends the processes it started. It also covers one conversion at a
 * time and the office kept running between conversions. Most cases use a fake soffice script from
 * writeFakeSoffice that writes or withholds $OUT. Cases needing namespaces or the real office skip
 * when the kernel refuses user and network namespaces or soffice is not on the path. Helpers read
 * /proc to find live processes by command line and to compare network namespaces.
 */
#include "App/Preview/LibreOfficeConverter.h"

#include "App/Preview/ConverterSandbox.h"
#include "App/Preview/ConverterUnavailableError.h"
#include "Common/TemporaryFolder.h"
#include "ConverterTestSupport.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"
#include "Support/CommandRunnerError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Format = LibreOfficeConverter::Format;

const QString fixtures = QStringLiteral(MAROVI_FIXTURES_DIR);

// No sandbox prefix, so the tool runs in this process's namespaces.
LibreOfficeConverter::Settings unconfined(const QString &soffice, const QString &profile, double timeout = 60)
{
    LibreOfficeConverter::Settings settings;
    settings.soffice = soffice;
    settings.timeout = timeout;
    settings.profileFolder = profile;
    return settings;
}

// Adds the standard sandbox prefix and the real availability check, with a default time-out of
// 180, three times the unconfined default.
LibreOfficeConverter::Settings sandboxed(const QString &soffice, const QString &profile, double timeout = 180)
{
    LibreOfficeConverter::Settings settings = unconfined(soffice, profile, timeout);
    settings.sandboxPrefix = ConverterSandbox::standardPrefix();
    settings.sandboxAvailable = &ConverterSandbox::isAvailable;
    return settings;
}

// Empty when soffice is not on PATH, which the tests use to skip.
QString realSoffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Each conversion gets its own existing work folder under the test's folder.
QString newWorkFolder(const TemporaryFolder &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    QDir().mkpath(path);
    return path;
}

// Empty when the file cannot be opened, so a missing file reads the same as an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LibreOfficeConverter::Settings keptRunning(LibreOfficeConverter::Settings settings)
{
    settings.keepRunning = true;
    return settings;
}

// Live processes other than this one whose command line names text, and of them those
// whose command line also names what.
std::vector<qint64> processesNaming(const QString &text, const QByteArray &what = QByteArray())
{
    std::vector<qint64> found;
    const QByteArray needle = text.toUtf8();
    // Each numeric entry in /proc is a process id; other entries are skipped.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber || pid == ::getpid() || !isAlive(pid))
            continue;
        QByteArray line = contents(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The arguments in cmdline are NUL-separated. Turning the NULs into spaces lets a needle
        // match within the whole command line.
        line.replace('\0', ' ');
        // With the default empty what, contains is always true, so only text filters.
        if (line.contains(needle) && line.contains(what))
            found.push_back(pid);
    }
    return found;
}

// The LibreOffice kept running with profile: the office itself, not its launcher or the
// shell beside it.
std::vector<qint64> keptOffices(const QString &profile)
{
    std::vector<qint64> offices;
    // Narrowed to command lines that also name the standby file the kept office is started with.
    for (const qint64 pid : processesNaming(profile, "standby.txt")) {
        // The executable's link target tells the office binary from its launcher and the shell
        // beside it, whose command lines name the same profile and file.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QStringLiteral("soffice.bin")))
            offices.push_back(pid);
    }
    return offices;
}

// The link target names the namespace, so two processes share a network exactly when these strings
// match.
QString networkNamespace(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/ns/net").arg(pid)).symLinkTarget();
}

TEST(ConverterSandboxTests, TheProbePassesOnlyWhereNothingLeavesTheNamespace)
{
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    struct Case {
        const char *name;
        QStringList prefix;
        bool available;
    };
    // Only the standard prefix confines the network. A prefix that runs but leaves the network
    // alone, one that fails to start, and an empty one all count as unavailable.
    const Case cases[] = {
        {"unshare -rn", ConverterSandbox::standardPrefix(), true},
        // The positive control: a prefix that confines nothing reaches the listener.
        {"a prefix that leaves the network alone", {QStringLiteral("/usr/bin/env")}, false},
        {"a sandbox that cannot start", {QStringLiteral("/bin/false")}, false},
        {"no prefix at all", {}, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(ConverterSandbox::probe(testCase.prefix), testCase.available);
    }
    // isAvailable must give this machine's answer for the standard prefix.
    EXPECT_TRUE(ConverterSandbox::isAvailable());
}

// The first conversion probes for the whole run; its being cancelled meanwhile (clear())
// must not leave every later conversion without a sandbox.
TEST(ConverterSandboxTests, TheFirstCallersCancellationDoesNotSpoilTheProbe)
{
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    // The token is cancelled before the probe starts, and the scope makes it the current one; the
    // probe must still pass.
    const CancellationSource cancelled;
    cancelled.cancel();
    const CancellationTokenScope scope(cancelled.token());
    EXPECT_TRUE(ConverterSandbox::probe(ConverterSandbox::standardPrefix()));
}

TEST(LibreOfficeConverterTests, RunsNothingWithoutItsSandboxOrWithoutLibreOffice)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("letter.docx"), docxWithText(QStringLiteral("Dear")));
    // Any run of the fake leaves a marker at folder/ran, checked afterwards.
    const QString fake
        = writeFakeSoffice(folder.path(), QStringLiteral("soffice"), "touch \"$OUTDIR/../../ran\"; touch \"$OUT\"");

    LibreOfficeConverter::Settings noSandbox = sandboxed(fake, folder.filePath(QStringLiteral("profile")));
    // The prefix is set but reported unavailable, so convert must throw rather than run the tool
    // unconfined.
    noSandbox.sandboxAvailable = [] { return false; };
    try {
        LibreOfficeConverter(noSandbox).convert(source, Format::html, newWorkFolder(folder, QStringLiteral("w1")));
        ADD_FAILURE() << "converted without a sandbox";
    } catch (const ConverterUnavailableError &error) {
        EXPECT_EQ(error.kind(), ConverterUnavailableError::Kind::sandboxUnavailable);
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("ran"))));

    // A path with no executable gives converterMissing, not a failed run.
    const LibreOfficeConverter::Settings missing
        = unconfined(folder.filePath(QStringLiteral("no-such-soffice")), folder.filePath(QStringLiteral("profile")));
    try {
        LibreOfficeConverter(missing).convert(source, Format::html, newWorkFolder(folder, QStringLiteral("w2")));
        ADD_FAILURE() << "converted without LibreOffice";
    } catch (const ConverterUnavailableError &error) {
        EXPECT_EQ(error.kind(), ConverterUnavailableError::Kind::converterMissing);
    }
}

TEST(LibreOfficeConverterTests, ConvertsOnlyRegularFiles)
{
    const TemporaryFolder folder;
    const QString fake
        = writeFakeSoffice(folder.path(), QStringLiteral("soffice"), "touch \"$OUTDIR/../../ran\"; touch \"$OUT\"");
    const LibreOfficeConverter converter(unconfined(fake, folder.filePath(QStringLiteral("profile"))));
    const QString pipe = folder.filePath(QStringLiteral("pipe.docx"));
    // A FIFO and a directory carry Word names but are not regular files: convert returns nothing
    // and runs nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString directory = folder.filePath(QStringLiteral("folder.docx"));
    QDir().mkpath(directory);
    int run = 0;
    for (const QString &source : {pipe, directory}) {
        SCOPED_TRACE(source.toStdString());
        // The counter gives each source its own work folder, w0 and w1.
        EXPECT_FALSE(converter.convert(source, Format::html, newWorkFolder(folder, QStringLiteral("w%1").arg(run++))));
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("ran"))));
}

// Only a clean exit that left the expected, non-empty file of the right type counts.
TEST(LibreOfficeConverterTests, AcceptsOnlyACheckedOutputOfACleanExit)
{
    struct Case {
        const char *name;
        Format format;
        QByteArray body;
        bool accepted;
        bool throws;
    };
    // A doubled percent sign in each printf format prints one, so the PDF cases write a file
    // starting "%PDF-1.4".
    const Case cases[] = {
        {"a PDF and status 0", Format::pdf, "printf '%%PDF-1.4 page' > \"$OUT\"", true, false},
        {"an HTML page and status 0", Format::html, "printf '<html><head></head><body></body></html>' > \"$OUT\"",
         true, false},
        {"status 0 and no file", Format::pdf, "echo 'Error: source file could not be loaded'", false, false},
        {"an empty file", Format::pdf, ": > \"$OUT\"", false, false},
        {"a file that is not a PDF", Format::pdf, "printf '<html>' > \"$OUT\"", false, false},
        {"a link to a PDF elsewhere", Format::pdf,
         "printf '%%PDF-1.4' > \"$OUTDIR/../elsewhere.pdf\"; ln -s \"$OUTDIR/../elsewhere.pdf\" \"$OUT\"", false,
         false},
        {"a page written before a failure", Format::pdf, "printf '%%PDF-1.4 page' > \"$OUT\"; exit 1", false, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TemporaryFolder folder;
        const QString source = folder.write(QStringLiteral("deck.pptx"), "not really a deck");
        const QString fake = writeFakeSoffice(folder.path(), QStringLiteral("soffice"), testCase.body);
        const LibreOfficeConverter converter(unconfined(fake, folder.filePath(QStringLiteral("profile"))));
        std::optional<QString> output;
        bool threw = false;
        try {
            // output stays nullopt when convert throws, so the last row counts as thrown and not
            // accepted.
            output = converter.convert(source, testCase.format, newWorkFolder(folder, QStringLiteral("work")));
        } catch (const CommandRunnerError &error) {
            threw = true;
            // A non-zero exit throws even when a valid page was written before it.
            EXPECT_EQ(error.kind(), CommandRunnerError::Kind::NonZeroExit);
        }
        EXPECT_EQ(threw, testCase.throws);
        EXPECT_EQ(output.has_value(), testCase.accepted);
    }
}

// Fails the test if convert returns at all; only a TimedOut runner error passes.
void expectTimeOut(const LibreOfficeConverter &converter, const QString &source, const QString &work)
{
    try {
        converter.convert(source, Format::pdf, work);
        ADD_FAILURE() << "the conversion outlived its time-out";
    } catch (const CommandRunnerError &error) {
        EXPECT_EQ(error.kind(), CommandRunnerError::Kind::TimedOut);
    }
}

// The converter and everything it started end on the time-out, even from inside the
// sandbox's namespaces.
TEST(LibreOfficeConverterTests, TheTimeOutStopsTheConvertersWholeGroup)
{
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("deck.pptx"), "deck");
    const QString pids = folder.filePath(QStringLiteral("pids"));
    // The script records the background sleep's pid ($!) and its own ($$), then waits on the
    // sleep. Both outlive the time-out unless the whole group is ended.
    const QString fake = writeFakeSoffice(
        folder.path(), QStringLiteral("soffice"),
        QStringLiteral("printf '%%PDF-1.4' > \"$OUT\"; sleep 600 & echo $! >> '%1'; echo $$ >> '%1'; wait")
            .arg(pids)
            .toUtf8());
    // Long enough for the script to record both processes on a loaded machine.
    const LibreOfficeConverter converter(sandboxed(fake, folder.filePath(QStringLiteral("profile")), 10));
    expectTimeOut(converter, source, newWorkFolder(folder, QStringLiteral("work")));
    // trimmed then split: exactly one line for each recorded pid.
    const QList<QByteArray> lines = contents(pids).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    for (const QByteArray &line : lines) {
        const qint64 pid = line.toLongLong();
        ASSERT_GT(pid, 0);
        // The process may end shortly after convert returns, so its end is waited for rather than
        // checked once.
        EXPECT_TRUE(waitUntil([pid] { return !isAlive(pid); })) << "process " << pid << " still runs";
    }
}

// A conversion handed to the LibreOffice kept running hangs there, not in the run that
// handed it over: the time-out must end that LibreOffice too.
TEST(LibreOfficeConverterTests, TheTimeOutAlsoEndsTheLibreOfficeKeptRunning)
{
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("deck.pptx"), "deck");
    const QString kept = folder.filePath(QStringLiteral("kept"));
    // Only the run handed the standby file records its pid and touches a lock-named file beside
    // that file. Every run then sleeps, so the conversion handed over hangs.
    const QString fake = writeFakeSoffice(
        folder.path(), QStringLiteral("soffice"),
        QStringLiteral("case \"$INPUT\" in\n"
                       "  *standby.txt) echo $$ > '%1'; touch \"$(dirname \"$INPUT\")/.~lock.standby.txt#\"; "
                       "exec sleep 600 ;;\n"
                       "esac\n"
                       "exec sleep 600")
            .arg(kept)
            .toUtf8());
    const LibreOfficeConverter converter(
        keptRunning(sandboxed(fake, folder.filePath(QStringLiteral("profile")), 10)));
    expectTimeOut(converter, source, newWorkFolder(folder, QStringLiteral("work")));
    // A missing or empty file reads as 0, which the next assertion rejects.
    const qint64 pid = contents(kept).trimmed().toLongLong();
    ASSERT_GT(pid, 0) << "no LibreOffice was kept running";
    EXPECT_TRUE(waitUntil([pid] { return !isAlive(pid); })) << "the LibreOffice kept running outlived the time-out";
}

// A LibreOffice that never becomes ready would hold up every conversion for the whole
// time-out: it is tried once, and the conversions run on their own.
TEST(LibreOfficeConverterTests, ALibreOfficeThatNeverBecomesReadyIsNotWaitedForAgain)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("deck.pptx"), "deck");
    const QString starts = folder.filePath(QStringLiteral("starts"));
    // The standby start records its pid and never becomes ready, while every other run writes a
    // PDF at once.
    const QString fake = writeFakeSoffice(folder.path(), QStringLiteral("soffice"),
                                          QStringLiteral("case \"$INPUT\" in\n"
                                                         "  *standby.txt) echo $$ >> '%1'; exec sleep 600 ;;\n"
                                                         "esac\n"
                                                         "printf '%%PDF-1.4' > \"$OUT\"")
                                              .arg(starts)
                                              .toUtf8());
    const LibreOfficeConverter converter(keptRunning(unconfined(fake, folder.filePath(QStringLiteral("profile")), 5)));
    // Both conversions must succeed on their own while the office is not ready.
    for (int run = 0; run < 2; ++run)
        EXPECT_TRUE(converter.convert(source, Format::pdf, newWorkFolder(folder, QStringLiteral("work%1").arg(run))));
    const QList<QByteArray> lines = contents(starts).trimmed().split('\n');
    // One recorded start: the second conversion did not wait for the office again.
    ASSERT_EQ(lines.size(), 1);
    const qint64 pid = lines.front().toLongLong();
    // The stuck office is ended, not left behind.
    EXPECT_TRUE(waitUntil([pid] { return !isAlive(pid); }));
}

// Stands for a caller that can no longer stop the converter (it quit or died): it waits
// for the tool however long it runs.
class UnboundedRunner final : public CommandRunning {
public:
    // Ignores the converter's time-out and allows 3600, so only the converter's own limit can end
    // the one-hour sleep early.
    QByteArray run(const QString &executable, const QStringList &arguments, double) const override
    {
        return CommandRunner().run(executable, arguments, 3600);
    }
};

TEST(LibreOfficeConverterTests, TheConverterEndsAtItsTimeOutEvenWithoutItsCaller)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("deck.pptx"), "deck");
    const QString fake = writeFakeSoffice(folder.path(), QStringLiteral("soffice"),
                                          "printf '%%PDF-1.4' > \"$OUT\"; exec sleep 3600");
    LibreOfficeConverter::Settings settings = unconfined(fake, folder.filePath(QStringLiteral("profile")), 1);
    settings.runner = std::make_shared<const UnboundedRunner>();
    try {
        LibreOfficeConverter(settings).convert(source, Format::pdf, newWorkFolder(folder, QStringLiteral("work")));
        ADD_FAILURE() << "a converter that outlived its time-out was accepted";
    } catch (const CommandRunnerError &error) {
        // Expected as NonZeroExit and not TimedOut, since the runner's own limit of 3600 is never
        // reached.
        EXPECT_EQ(error.kind(), CommandRunnerError::Kind::NonZeroExit);
    }
}

TEST(LibreOfficeConverterTests, RunsOneConversionAtATime)
{
    const TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("deck.pptx"), "deck");
    const QString running = folder.filePath(QStringLiteral("running"));
    const QString overlap = folder.filePath(QStringLiteral("overlap"));
    // Each run touches running, and touches overlap if running already exists. It holds the mark
    // for a second, removes it, then writes the PDF.
    const QString fake = writeFakeSoffice(
        folder.path(), QStringLiteral("soffice"),
        QStringLiteral("[ -e '%1' ] && touch '%2'; touch '%1'; sleep 1; rm -f '%1'; printf '%%PDF-1.4' > \"$OUT\"")
            .arg(running, overlap)
            .toUtf8());
    const LibreOfficeConverter converter(unconfined(fake, folder.filePath(QStringLiteral("profile"))));
    // Three threads convert at once through one converter.
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (int index = 0; index < 3; ++index) {
        const QString work = newWorkFolder(folder, QStringLiteral("work%1").arg(index));
        // work is captured by value because it changes each iteration; converter, source and
        // accepted are shared by reference.
        threads.emplace_back([&, work] {
            if (converter.convert(source, Format::pdf, work))
                ++accepted;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(accepted, 3);
    // All three succeeded, and no run found another's mark.
    EXPECT_FALSE(QFileInfo::exists(overlap));
}

TEST(LibreOfficeConverterTests, RendersWordDocumentsAndPresentationsWithLibreOffice)
{
    if (realSoffice().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    const TemporaryFolder folder;
    // The soffice path is left empty; the skip above ensures an installed soffice exists.
    const LibreOfficeConverter converter(sandboxed(QString(), folder.filePath(QStringLiteral("profile"))));

    // A name with spaces and a '#' checks that the path reaches the tool intact.
    const QString letter
        = folder.write(QStringLiteral("My letter #1.docx"), docxWithText(QStringLiteral("Quarterly figures")));
    const std::optional<QString> page
        = converter.convert(letter, Format::html, newWorkFolder(folder, QStringLiteral("html")));
    ASSERT_TRUE(page);
    const QByteArray html = contents(*page);
    EXPECT_TRUE(html.contains("Quarterly figures"));
    // A head element shows a whole HTML page, not a fragment.
    EXPECT_TRUE(html.contains("<head>"));

    const std::optional<QString> pdf = converter.convert(fixtures + QStringLiteral("/pptx/deck.pptx"), Format::pdf,
                                                         newWorkFolder(folder, QStringLiteral("pdf")));
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(contents(*pdf).startsWith("%PDF-"));
}

// Headless LibreOffice would run its graphics render tests (many seconds on a busy machine),
// for a screen a conversion never has, at every start with the profile.
TEST(LibreOfficeConverterTests, ANewProfileSkipsLibreOfficesRenderTests)
{
    if (realSoffice().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    const TemporaryFolder folder;
    const QString profile = folder.filePath(QStringLiteral("profile"));
    const LibreOfficeConverter converter(sandboxed(QString(), profile));
    const QString letter = folder.write(QStringLiteral("letter.docx"), docxWithText(QStringLiteral("Dear tenant")));
    const std::optional<QString> page
        = converter.convert(letter, Format::html, newWorkFolder(folder, QStringLiteral("work")));
    ASSERT_TRUE(page);
    EXPECT_TRUE(contents(*page).contains("Dear tenant"));
    // A profile created by this conversion holds no render-test log.
    EXPECT_FALSE(QFileInfo::exists(QDir(profile).filePath(QStringLiteral("user/GraphicsRenderTests.log"))));
}

TEST(LibreOfficeConverterTests, LaterConversionsGoToTheLibreOfficeKeptRunningWhichStartsAgainWhenEnded)
{
    if (realSoffice().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    const TemporaryFolder folder;
    const QString profile = folder.filePath(QStringLiteral("profile"));
    const LibreOfficeConverter converter(keptRunning(sandboxed(QString(), profile)));
    int run = 0;
    // Each call writes a new letter with its own clause number, so finding that text shows this
    // conversion's page, not an earlier one.
    const auto converts = [&] {
        ++run;
        const QString text = QStringLiteral("Clause %1 of the lease").arg(run);
        const QString letter = folder.write(QStringLiteral("letter %1.docx").arg(run), docxWithText(text));
        const std::optional<QString> page
            = converter.convert(letter, Format::html, newWorkFolder(folder, QStringLiteral("work%1").arg(run)));
        return page && contents(*page).contains(text.toUtf8());
    };

    ASSERT_TRUE(converts());
    const std::vector<qint64> first = keptOffices(profile);
    ASSERT_EQ(first.size(), 1u) << "no LibreOffice was kept running";
    // Different namespace links show the kept office runs in a network of its own.
    EXPECT_NE(networkNamespace(first.front()), networkNamespace(::getpid()))
        << "the LibreOffice kept running shares this process's network";

    ASSERT_TRUE(converts());
    // The same single pid: the second conversion went to the kept office.
    EXPECT_EQ(keptOffices(profile), first);

    // SIGKILL ends the kept office at once; everything started with it must also be gone before
    // the next conversion.
    ASSERT_EQ(::kill(pid_t(first.front()), SIGKILL), 0);
    // With no second filter this matches any process whose command line names the profile.
    ASSERT_TRUE(waitUntil([&] { return processesNaming(profile).empty(); }))
        << "what was started with the LibreOffice kept running outlived it";
    ASSERT_TRUE(converts());
    const std::vector<qint64> second = keptOffices(profile);
    ASSERT_EQ(second.size(), 1u) << "the ended LibreOffice was not started again";
    // A new office, not the killed one, serves the third conversion.
    EXPECT_NE(second.front(), first.front());

    // Static: ends the offices kept running, leaving no process that names the profile.
    LibreOfficeConverter::stopRunningOffices();
    EXPECT_TRUE(processesNaming(profile).empty());
}

// A document's references to the network: inside the sandbox, nothing reaches the trap;
// the same conversion without it does, which shows the trap would have caught a leak.
TEST(LibreOfficeConverterTests, ADocumentCannotReachTheNetworkFromTheConverter)
{
    if (realSoffice().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    if (!namespacesAllowed())
        GTEST_SKIP() << "this kernel refuses user and network namespaces";
    struct Case {
        const char *name;
        QString file;
        Format format;
    };
    const TemporaryFolder folder;
    // trap.connections() is read before and after each conversion; only a rise counts.
    LoopbackTrap trap;
    const QString page = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head>"
                                        "<body><p>Linked</p><img src=\"%2\"></body></html>")
                             .arg(trap.url(QStringLiteral("style.css")), trap.url(QStringLiteral("picture.png")));
    const Case cases[] = {
        {"a Word document with an external image",
         folder.write(QStringLiteral("linked.docx"), docxWithExternalImage(trap.url(QStringLiteral("remote.png")))),
         Format::html},
        {"an HTML file with linked style sheet and image", folder.write(QStringLiteral("linked.html"), page.toUtf8()),
         Format::pdf},
    };
    int run = 0;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The count before this case, so connections from an earlier case's unconfined run are not
        // counted again.
        const int before = trap.connections();
        const LibreOfficeConverter confined(sandboxed(QString(), folder.filePath(QStringLiteral("profile"))));
        ASSERT_TRUE(confined.convert(testCase.file, testCase.format,
                                     newWorkFolder(folder, QStringLiteral("confined%1").arg(run))));
        // The confined conversion added no connection.
        EXPECT_EQ(trap.connections(), before);

        // The LibreOffice kept running loads the document: the first case starts it, the
        // second is handed to it.
        const LibreOfficeConverter kept(
            keptRunning(sandboxed(QString(), folder.filePath(QStringLiteral("kept-profile")))));
        ASSERT_TRUE(
            kept.convert(testCase.file, testCase.format, newWorkFolder(folder, QStringLiteral("kept%1").arg(run))));
        // Nor did the kept office, whether it was started by this case or handed the document.
        EXPECT_EQ(trap.connections(), before);

        // The positive control: the same file converted without the sandbox must reach the trap at
        // least once.
        const LibreOfficeConverter open(unconfined(QString(), folder.filePath(QStringLiteral("profile")), 180));
        ASSERT_TRUE(
            open.convert(testCase.file, testCase.format, newWorkFolder(folder, QStringLiteral("open%1").arg(run))));
        EXPECT_GE(trap.connections(), before + 1);
        ++run;
    }
    // Ends the office kept running that these cases started.
    LibreOfficeConverter::stopRunningOffices();
}

}
