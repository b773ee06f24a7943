/*
 * Tests CommandRunner::run, which launches an executable with arguments, returns its standard
 * output and throws on failure, timeout or cancellation. Helpers run scripts through /bin/sh, read
 * the pid files those scripts write, check through /proc whether a process is still alive, and
 * cancel a run from another thread once every pid file exists. The cases cover draining both pipes
 * at once, passing arguments without a shell, /dev/null as the child's input, the 32 MiB output
 * cap, timeouts, escalating past an ignored SIGTERM to the whole process group, cancellation
 * before the run, non-zero exits and a missing executable.
 */
#include "Support/CommandRunner.h"

#include "Common/TemporaryFolder.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"
#include "Support/ChildProcess.h"
#include "Support/CommandRunnerError.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString shell = QStringLiteral("/bin/sh");

QByteArray runShell(const QString &script, double timeout = 60)
{
    // Runs the script with sh -c so tests can use shell syntax; the timeout defaults to 60.
    return CommandRunner().run(shell, {QStringLiteral("-c"), script}, timeout);
}

// Alive means present in /proc and not a zombie: an orphaned grandchild may stay a
// zombie here when the container's init does not reap it.
bool isAlive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in /proc/<pid>/stat is wrapped in parentheses and may itself hold a ')', so
    // the last one ends it; the state letter follows one space later, e.g. "1234 (sh) S 1 …" has
    // ')' at 8 and 'S' at 10.
    const qsizetype end = text.lastIndexOf(')');
    // A line too short to hold the state letter counts as not alive.
    if (end < 0 || end + 2 >= text.size())
        return false;
    const char state = text.at(end + 2);
    return state != 'Z' && state != 'X';
}

pid_t readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Returns -1 while the file is missing and 0 while it is empty or partly written, so callers
    // treat any value up to 0 as not ready yet.
    return file.readAll().trimmed().toInt();
}

// Runs the script on a thread of its own under a cancellable token, waits until the
// script has written every named pid file, then cancels and returns what run threw.
// Waiting on the files instead of a clock keeps the test independent of machine speed.
std::exception_ptr runThenCancel(const QString &script, const QStringList &pidFiles)
{
    CancellationSource source;
    std::exception_ptr thrown;
    std::thread worker([&] {
        // The scope must be opened on the worker thread itself, because the current token is kept
        // per thread.
        CancellationTokenScope scope(source.token());
        try {
            runShell(script);
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    for (const QString &file : pidFiles) {
        while (readPid(file) <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    source.cancel();
    worker.join();
    return thrown;
}

template<typename Error>
bool holds(const std::exception_ptr &thrown)
{
    if (!thrown)
        return false;
    try {
        // Rethrows so the exception's type can be tested by catch clauses.
        std::rethrow_exception(thrown);
    } catch (const Error &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

TEST(CommandRunnerTest, returnsCompleteOutputWhileBothPipesFlood)
{
    // Both streams carry far more than a pipe holds, so a runner that waited on one pipe
    // alone would deadlock against the tool.
    QByteArray expected;
    // Builds exactly what seq prints, one number per line.
    for (int line = 1; line <= 300'000; ++line)
        expected += QByteArray::number(line) + '\n';
    // Both seq runs write the same data, one to each pipe; only standard output is returned, and
    // wait keeps the shell alive until the background seq has ended.
    const QByteArray output = runShell(QStringLiteral("seq 1 300000 >&2 & seq 1 300000; wait"));
    EXPECT_EQ(output.size(), expected.size());
    // Sizes are compared first so a mismatch prints two lengths; the contents go through
    // EXPECT_TRUE to avoid printing megabytes of output.
    EXPECT_TRUE(output == expected);
}

TEST(CommandRunnerTest, passesArgumentsUnchangedWithoutShell)
{
    // printf reuses its format for each argument, so each of the four is bracketed: the space,
    // "$HOME" and "*" arrive literally, and the empty QString becomes an empty argument, giving
    // "[]".
    const QByteArray output = CommandRunner().run(QStringLiteral("/usr/bin/printf"),
                                                  {QStringLiteral("[%s]"), QStringLiteral("a b"),
                                                   QStringLiteral("$HOME"), QStringLiteral("*"), QString()},
                                                  10);
    EXPECT_EQ(output, QByteArray("[a b][$HOME][*][]"));
}

TEST(CommandRunnerTest, childReadsDevNullNotTheCallersInput)
{
    // Inside the extraction worker, standard input is the worker's request stream.
    int request[2];
    // Puts a pipe holding "request\n" on this process's standard input, after saving the real
    // input so it can be restored below.
    ASSERT_EQ(::pipe(request), 0);
    ASSERT_EQ(::write(request[1], "request\n", 8), 8);
    ::close(request[1]);
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(request[0], STDIN_FILENO);
    ::close(request[0]);

    QByteArray output;
    QByteArray inputPath;
    // A child that inherited this input would print "request" here and consume it.
    EXPECT_NO_THROW(output = runShell(QStringLiteral("cat"), 10));
    EXPECT_NO_THROW(inputPath = runShell(QStringLiteral("readlink /proc/self/fd/0"), 10));

    char left[16] = {};
    // Reads what is left of the pipe: the full request proves neither child read from it.
    const ssize_t unread = ::read(STDIN_FILENO, left, sizeof left);
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);

    EXPECT_EQ(output, QByteArray());
    EXPECT_EQ(inputPath, QByteArray("/dev/null\n"));
    EXPECT_EQ(QByteArray(left, int(unread)), QByteArray("request\n"));
}

TEST(CommandRunnerTest, outputCapAllowsExactly32MiBPerPipe)
{
    const QString stdoutExact = QStringLiteral("head -c 33554432 /dev/zero");
    // 33554432 is 32 × 1024 × 1024, the same as outputLimit, so output of exactly the limit on
    // either pipe is accepted.
    EXPECT_EQ(runShell(stdoutExact).size(), CommandRunner::outputLimit);
    EXPECT_NO_THROW(runShell(QStringLiteral("head -c 33554432 /dev/zero >&2")));

    // One byte over the limit on either pipe makes the run throw.
    for (const QString &script : {QStringLiteral("head -c 33554433 /dev/zero"),
                                  QStringLiteral("head -c 33554433 /dev/zero >&2")}) {
        SCOPED_TRACE(script.toStdString());
        try {
            runShell(script);
            ADD_FAILURE() << "no error";
        } catch (const ExtractionError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Command output exceeds the 32 MB limit"));
        }
    }
}

TEST(CommandRunnerTest, floodingToolIsStoppedAtTheCap)
{
    TemporaryFolder folder;
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    try {
        // exec replaces the shell with yes, so the pid in the file is the flooding tool's own.
        runShell(QStringLiteral("echo $$ > '%1'; exec yes").arg(pidFile));
        ADD_FAILURE() << "no error";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Command output exceeds the 32 MB limit"));
    }
    const pid_t pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(isAlive(pid));
}

TEST(CommandRunnerTest, timeOutStopsTheToolWithTimedOut)
{
    // 0.3 expires while sleep runs; zero and negative timeouts must time out as well rather than
    // wait for the tool.
    for (const double timeout : {0.3, 0.0, -5.0}) {
        SCOPED_TRACE(timeout);
        try {
            CommandRunner().run(QStringLiteral("/usr/bin/sleep"), {QStringLiteral("30")}, timeout);
            ADD_FAILURE() << "no error";
        } catch (const CommandRunnerError &error) {
            EXPECT_EQ(error, CommandRunnerError::timedOut(QStringLiteral("/usr/bin/sleep")));
            EXPECT_EQ(error.message(), QStringLiteral("/usr/bin/sleep timed out"));
        }
    }
}

TEST(CommandRunnerTest, toolIgnoringSigtermIsKilled)
{
    TemporaryFolder folder;
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    const std::exception_ptr thrown =
        runThenCancel(QStringLiteral("trap '' TERM; echo $$ > '%1'; while :; do sleep 0.05; done").arg(pidFile),
                      {pidFile});
    EXPECT_TRUE(holds<CancellationError>(thrown));
    const pid_t pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(isAlive(pid));
}

TEST(CommandRunnerTest, stopsTheWholeProcessGroup)
{
    struct Case {
        const char *name;
        const char *script;
    };
    // The first grandchild outlives its parent and still holds the pipes, so the run
    // waits until it is stopped; the second is detached from the pipes; both ignore
    // SIGTERM, so only SIGKILL to the group ends them.
    const Case cases[] = {
        {"leader exited, grandchild holds the pipes",
         R"(sh -c "trap '' TERM; echo \$\$ > '%1'; while :; do sleep 0.05; done" & echo $$ > '%2'; exit 0)"},
        {"leader running, grandchild detached",
         R"(sh -c "trap '' TERM; echo \$\$ > '%1'; while :; do sleep 0.05; done" >/dev/null 2>&1 &)"
         R"( echo $$ > '%2'; while :; do sleep 0.05; done)"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const QString grandchildFile = folder.filePath(QStringLiteral("grandchild"));
        const QString leaderFile = folder.filePath(QStringLiteral("leader"));
        const std::exception_ptr thrown = runThenCancel(
            QString::fromLatin1(test.script).arg(grandchildFile, leaderFile), {grandchildFile, leaderFile});
        EXPECT_TRUE(holds<CancellationError>(thrown));
        const pid_t grandchild = readPid(grandchildFile);
        ASSERT_GT(grandchild, 0);
        EXPECT_FALSE(isAlive(grandchild));
        EXPECT_FALSE(isAlive(readPid(leaderFile)));
    }
}

TEST(CommandRunnerTest, toolInTheCallersGroupIsStoppedWithItsChildrenAndTheCallerLivesOn)
{
    // As inside the extraction worker. Signalling the tool's group there would signal this
    // process, too, and end the test run.
    struct ToolsInCallersGroup {
        // The group setting is static, so the destructor restores it even when an assertion leaves
        // the test early.
        ToolsInCallersGroup() { ChildProcess::setGroup(ProcessSpawn::Group::callers); }
        ~ToolsInCallersGroup() { ChildProcess::setGroup(ProcessSpawn::Group::own); }
    } const callersGroup;
    TemporaryFolder folder;
    const QString childFile = folder.filePath(QStringLiteral("child"));
    const QString toolFile = folder.filePath(QStringLiteral("tool"));
    const QString groupFile = folder.filePath(QStringLiteral("group"));
    // The child ignores SIGTERM, so it outlives the tool and only SIGKILL ends it.
    const QString script = QStringLiteral(
        R"(sh -c "trap '' TERM; echo \$\$ > '%1'; while :; do sleep 0.05; done" >/dev/null 2>&1 & )"
        R"(read -r status < /proc/$$/stat; set -- $status; echo $5 > '%3'; )"
        R"(echo $$ > '%2'; while :; do sleep 0.05; done)");
    const std::exception_ptr thrown
        = runThenCancel(script.arg(childFile, toolFile, groupFile), {childFile, toolFile, groupFile});
    EXPECT_TRUE(holds<CancellationError>(thrown));
    // The tool really ran in the caller's group, so a group-wide signal would also have reached
    // this process.
    EXPECT_EQ(readPid(groupFile), ::getpgrp());
    const pid_t child = readPid(childFile);
    ASSERT_GT(child, 0);
    EXPECT_FALSE(isAlive(child));
    EXPECT_FALSE(isAlive(readPid(toolFile)));
}

TEST(CommandRunnerTest, cancelledCallerGetsCancellationError)
{
    CancellationSource source;
    source.cancel();
    // The scope opens after the cancel, so run sees an already cancelled current token and must
    // throw instead of waiting out the 30-second sleep.
    CancellationTokenScope scope(source.token());
    EXPECT_THROW(CommandRunner().run(QStringLiteral("/usr/bin/sleep"), {QStringLiteral("30")}, 60),
                 CancellationError);
}

TEST(CommandRunnerTest, nonZeroExitCarriesStatusAndTrimmedStandardError)
{
    struct Case {
        const char *script;
        int code;
        const char *standardError;
    };
    // Standard error is trimmed at both ends but keeps inner line breaks and leading spaces, so "
    // \n\t first\n second \n\n" becomes "first\n second"; bytes that are not valid UTF-8 give
    // "unknown error", and a SIGKILL reports 9 as the status.
    const Case cases[] = {
        {"exit 1", 1, ""},
        {"echo out; printf ' \\n\\t first\\n second \\n\\n' >&2; exit 3", 3, "first\n second"},
        {"printf 'bad \\377 bytes' >&2; exit 2", 2, "unknown error"},
        {"kill -KILL $$", 9, ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.script);
        try {
            runShell(QString::fromLatin1(test.script), 10);
            ADD_FAILURE() << "no error";
        } catch (const CommandRunnerError &error) {
            const QString standardError = QString::fromLatin1(test.standardError);
            EXPECT_EQ(error, CommandRunnerError::nonZeroExit(shell, test.code, standardError));
            EXPECT_EQ(error.message(),
                      QStringLiteral("/bin/sh exited with status %1: %2").arg(test.code).arg(standardError));
        }
    }
    // A zero exit returns standard output alone, and anything written to standard error is
    // dropped.
    EXPECT_EQ(runShell(QStringLiteral("echo ok; echo noise >&2"), 10), QByteArray("ok\n"));
}

TEST(CommandRunnerTest, missingExecutableIsALaunchError)
{
    try {
        CommandRunner().run(QStringLiteral("/nonexistent/tool"), {}, 10);
        ADD_FAILURE() << "no error";
    } catch (const PosixError &error) {
        // A launch failure arrives as a PosixError with the errno of the failed start, ENOENT for
        // a path that does not exist.
        EXPECT_EQ(error.code(), ENOENT);
    }
}
