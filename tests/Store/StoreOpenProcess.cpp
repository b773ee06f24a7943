// Another instance of the application on a data folder, for the tests of the folder's
// lock: opens the write store at DATABASE as a launch does. Prints "opened", then the
// notice of a folder opened without its lock if there is one, and keeps the store until its
// standard input ends; or prints the sentence of the error that refused it and ends with 1.
//
//   store-open-process DATABASE

#include "Store/SQLiteIndexStore.h"

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: store-open-process DATABASE\n", stderr);
        return 2;
    }
    try {
        const SQLiteIndexStore store(QString::fromLocal8Bit(argv[1]), false);
        std::puts("opened");
        if (const QString notice = store.dataFolderLockNotice(); !notice.isEmpty())
            std::puts(notice.toUtf8().constData());
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    } catch (const std::exception &error) {
        std::puts(error.what());
        return 1;
    }
    return 0;
}
