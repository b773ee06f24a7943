/*
 * Spawns the worker executable with one argument in a process group of its own. Standard input and
 * output come from the given descriptors or /dev/null, standard error always goes to /dev/null,
 * and an optional extra descriptor lands on the host socket's number. The environment is the
 * application's own with the worker's settings forced.
 */
#include "Extractors/WorkerSpawn.h"

#include "Extractors/ExtractionWorker.h"
#include "Support/ProcessSpawn.h"

#include <QFile>

#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern char **environ;

namespace WorkerSpawn {

namespace {

// The application's environment with the worker's own settings replacing any inherited
// value.
std::vector<std::string> workerEnvironment(Binding binding)
{
    const std::string threadsVariable = "OMP_THREAD_LIMIT=";
    const std::string launcherVariable = std::string(ExtractionWorker::launcherPidVariable) + '=';
    const std::string bindingVariable = std::string(bindNowVariable) + '=';
    std::vector<std::string> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        // Inherited copies are dropped before ours are appended, so each of these names appears
        // once, with our value.
        if (text.starts_with(threadsVariable) || text.starts_with(launcherVariable)
            || (binding == Binding::allAtStart && text.starts_with(bindingVariable)))
            continue;
        entries.push_back(text);
    }
    entries.push_back(threadsVariable + '1');
    entries.push_back(launcherVariable + std::to_string(::getpid()));
    if (binding == Binding::allAtStart)
        entries.push_back(bindingVariable + '1');
    return entries;
}

} // namespace

pid_t start(const QString &executable, const char *argument, int input, int output, int extra, Binding binding)
{
    ProcessSpawn setup(ProcessSpawn::Group::own);
    // A negative descriptor means none: the worker then reads /dev/null instead of whatever this
    // process has on standard input.
    if (input >= 0)
        setup.duplicate(input, STDIN_FILENO);
    else
        setup.open(STDIN_FILENO, "/dev/null", O_RDONLY);
    if (output >= 0)
        setup.duplicate(output, STDOUT_FILENO);
    else
        setup.open(STDOUT_FILENO, "/dev/null", O_WRONLY);
    setup.open(STDERR_FILENO, "/dev/null", O_WRONLY);
    if (extra >= 0)
        setup.duplicate(extra, ExtractionWorker::hostSocketDescriptor);

    QByteArray path = QFile::encodeName(executable);
    std::string workerArgument(argument);
    // execve-style arrays need mutable char pointers, so these point into local copies that
    // outlive the spawn.
    char *argv[] = {path.data(), workerArgument.data(), nullptr};
    std::vector<std::string> environment = workerEnvironment(binding);
    // envp holds pointers into environment's strings, which stay unmodified until spawn returns.
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    return setup.spawn(path.constData(), argv, envp.data());
}

}
