/*
 * Checks that ProcessStatFields reads /proc stat fields by number, counting them past a command
 * name that holds blanks and brackets. It also checks the state letter and that a process that is
 * gone yields no fields. Thread and parent counts are compared with /proc/self/status and getppid.
 */
#include "Support/ProcessStatFields.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The count of threads as /proc/self/status names it, to hold the numbered field against.
long threadsFromStatus()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // -1 marks an unreadable file or a missing line, which then fails the comparison.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toLong();
    }
    return -1;
}

// A command name may hold blanks and brackets of its own: the fields are counted after it.
TEST(ProcessStatFieldsTest, FieldsAreCountedPastANameOfBlanksAndBrackets)
{
    // PR_GET_NAME fills at most 16 bytes, including the terminating zero, so the original name can
    // be restored afterwards.
    char name[16] = {};
    ASSERT_EQ(::prctl(PR_GET_NAME, name), 0);
    // The name holds ')', blanks, a number and a state letter. A parser that stopped at the first
    // ')' or split on blanks would misnumber every later field.
    ASSERT_EQ(::prctl(PR_SET_NAME, ") ( 7 T"), 0);
    std::promise<void> done;
    // A second thread is kept alive until after both reads, so the thread count is at least 2 and
    // the same in both sources.
    std::thread second([ended = done.get_future()] { ended.wait(); });
    const std::optional<ProcessStatFields> own = ProcessStatFields::readOwn();
    const long threads = threadsFromStatus();
    done.set_value();
    second.join();
    ::prctl(PR_SET_NAME, name);

    ASSERT_TRUE(own);
    EXPECT_EQ(own->state(), 'R');
    EXPECT_EQ(own->number(4), long(::getppid()));
    EXPECT_EQ(own->number(20), threads);
    EXPECT_GE(threads, 2);
    // Field 2 is the name, which does not parse as a number, and field 500 does not exist. Both
    // yield 0.
    EXPECT_EQ(own->number(2), 0) << "the name is no number";
    EXPECT_EQ(own->number(500), 0);
}

TEST(ProcessStatFieldsTest, AStoppedProcessSaysSoAndAGoneOneHasNoFields)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    int status = 0;
    // WUNTRACED makes waitpid return once the child has stopped, so the stat read below sees state
    // 'T'.
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    const std::optional<ProcessStatFields> stopped = ProcessStatFields::read(child);
    ::kill(child, SIGKILL);
    // After the kill and the reap, the /proc entry is gone, so the read below yields nothing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->state(), 'T');
    EXPECT_FALSE(ProcessStatFields::read(child));
}

}
