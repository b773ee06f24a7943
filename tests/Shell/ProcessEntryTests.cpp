/*
 * Checks how the process decides its role from its arguments: the extraction worker host, the
 * extraction worker, or the application when neither switch is found. roleOf turns a list of
 * strings into an argc and argv pair like the one main receives, then asks the host check first
 * and the worker check second. The table test then sets where each switch stands and how a near
 * miss is spelled, and expects the matching role.
 */
#include "Extractors/ExtractionWorker.h"
#include "Extractors/ExtractionWorkerHostProcess.h"
#include "Extractors/ExtractionWorkerProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Role { application, worker, host };

Role roleOf(std::vector<std::string> arguments)
{
    // The pointers point into the strings of the by-value copy, so they stay valid until roleOf
    // returns; data() gives the non-const char pointers that argv needs.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    // argv ends with a null pointer as main's does, while argc counts only the real arguments.
    argv.push_back(nullptr);
    const int argc = int(arguments.size());
    // The host is asked first, so a list that holds both switches counts as the host.
    if (ExtractionWorkerHostProcess::isRequested(argc, argv.data()))
        return Role::host;
    if (ExtractionWorkerProcess::isRequested(argc, argv.data()))
        return Role::worker;
    return Role::application;
}

}

// The worker switch is found wherever it stands among other arguments; an argument that
// only contains it, or differs in case, leaves the process the application.
TEST(ProcessEntry, TheWorkerSwitchMustBeAnArgumentOfItsOwn)
{
    const std::string worker = ExtractionWorker::workerArgument;
    const std::string host = ExtractionWorker::hostArgument;
    const struct {
        std::vector<std::string> arguments;
        Role role;
    } cases[] = {
        {{"Veltora"}, Role::application},
        {{"Veltora", worker}, Role::worker},
        {{"Veltora", "--verbose", worker, "file.pdf"}, Role::worker},
        {{"Veltora", "one", "two", worker}, Role::worker},
        {{"Veltora", worker + "-extra"}, Role::application},
        {{"Veltora", "x" + worker}, Role::application},
        {{"Veltora", worker + " "}, Role::application},
        {{"Veltora", "--VELTORA-EXTRACTION-WORKER"}, Role::application},
        {{"Veltora", worker.substr(0, worker.size() - 1)}, Role::application},
        {{"Veltora", "--flag=" + worker}, Role::application},
        {{"Veltora", host}, Role::host},
        {{"Veltora", "--verbose", host}, Role::host},
        {{"Veltora", host + "s"}, Role::application},
    };
    for (const auto &c : cases) {
        // Each argument goes in brackets so a failure message shows edge cases such as the
        // trailing space in worker + " ".
        std::string name;
        for (const std::string &argument : c.arguments)
            name += "[" + argument + "]";
        EXPECT_EQ(roleOf(c.arguments), c.role) << name;
    }
}
