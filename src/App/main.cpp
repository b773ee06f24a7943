#include "Extractors/ExtractionWorkerHostProcess.h"
#include "Extractors/ExtractionWorkerProcess.h"
#include "Store/SQLiteConnection.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char *argv[])
{
    if (ExtractionWorkerHostProcess::isRequested(argc, argv))
        ExtractionWorkerHostProcess::runAndExit();
    if (ExtractionWorkerProcess::isRequested(argc, argv))
        ExtractionWorkerProcess::runAndExit();
    // A reader that went away (a worker, a tool) must show up as a write error, never
    // end the application.
    std::signal(SIGPIPE, SIG_IGN);
    SQLiteConnection::configureLibrary();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Veltora"));
    QTextStream(stdout) << "Marovi: the application window arrives with the shell; nothing to show yet.\n";
    return 0;
}
