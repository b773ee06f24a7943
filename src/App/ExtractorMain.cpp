/*
 * Entry point of the extractor helper: it hands control to the host or the worker process when the
 * command line asks for one, and otherwise prints how it is meant to be started and returns 1.
 */
#include "Extractors/ExtractionWorker.h"
#include "Extractors/ExtractionWorkerHostProcess.h"
#include "Extractors/ExtractionWorkerProcess.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (ExtractionWorkerHostProcess::isRequested(argc, argv))
        ExtractionWorkerHostProcess::runAndExit();
    if (ExtractionWorkerProcess::isRequested(argc, argv))
        ExtractionWorkerProcess::runAndExit();
    std::fprintf(stderr, "VeltoraExtractor is started by Marovi with %s.\n", ExtractionWorker::workerArgument);
    return 1;
}
