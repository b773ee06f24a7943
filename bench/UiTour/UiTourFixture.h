#pragma once

#include <QString>
#include <QStringList>

class DebugConsole;

// A data folder for looking at the views: an index of about 450 documents of several
// types under one indexed folder, written through the store's own persistence batches,
// with three identical PDFs (real files with one verified digest) and two files that
// failed to extract; and a few console lines.
struct UiTourFixture {
    QString dataDirectory;
    QString databasePath;
    QString rootPath;
    QStringList identicalPDFs;
    // The identical PDFs' SHA-256, their group's key with the file type "pdf".
    QString identicalDigest;
    int documents = 0;

    static constexpr int documentCount = 450;

    // Builds the index in dataDirectory, which must not hold one yet.
    static UiTourFixture build(const QString &dataDirectory);
    static void logConsoleLines(DebugConsole &console);
};
