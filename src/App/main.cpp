#include "Model/MaroviError.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Veltora"));
    QTextStream(stdout) << "Marovi: the application window arrives with the shell; nothing to show yet.\n";
    return 0;
}
