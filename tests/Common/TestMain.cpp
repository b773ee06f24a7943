#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Every suite runs inside a QCoreApplication so coroutines and signals have an event
// loop. A suite started by hand (outside CTest) still never touches real user data:
// the test marker and a throw-away data folder are set before anything runs.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("VELTORA_TESTING", "1");
    QTemporaryDir dataFolder(QDir::tempPath() + QStringLiteral("/marovi-tests-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("VELTORA_DATA_DIR"))
        qputenv("VELTORA_DATA_DIR", dataFolder.path().toUtf8());
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
