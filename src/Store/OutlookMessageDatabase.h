#pragma once

#include <QString>

#include <functional>
#include <optional>

// Outlook for Mac's own database ("Outlook.sqlite" in its "Data" folder), which knows the
// header fields of a message by the path of the message's data file. It is Outlook's
// file, or a copy of a profile from anywhere, so it is read as untrusted input: opened
// read-only for one query, in defensive mode, with its schema untrusted (no functions with
// side effects from it), views and triggers off, and values longer than a few megabytes
// refused. Never written; no connection outlives the call.
//
// Only the Outlook extractor and the e-mail preview read it, both through the Outlook
// module, so this code is built into that module (see
// Extractors/ExtractorModule.h) instead of the store's library: a worker starts without
// SQLite, and loads it only for a message file whose profile has the database.
namespace OutlookMessageDatabase {

// One row of Outlook's table Mail; text columns read as UTF-8, empty when NULL.
struct MailRow {
    QString subject;
    QString sender;
    QString recipients;
    // Message_TimeSent: seconds since 2001-01-01 00:00:00 UTC, 0 when NULL.
    double timeSent = 0;
    QString preview;
};

// How long a lookup waits for a database that Outlook holds locked.
inline constexpr int busyTimeoutMilliseconds = 1000;

// Asked before a lookup and while its query runs; true ends the lookup. A function, not a
// CancellationToken, as the module builds in nothing of the Support library.
using CancellationTest = std::function<bool()>;

// The row whose PathToDataFile is pathToDataFile (a path relative to the "Data" folder,
// beginning with "Messages/"). Nothing when the file cannot be opened as a database, the
// table or a column is missing, no row matches, a step fails (a lock held longer than
// busyTimeoutMilliseconds among them), or isCancelled answers true meanwhile: the caller
// then reads the message file alone.
std::optional<MailRow> mailRow(const QString &databasePath, const QString &pathToDataFile,
                               const CancellationTest &isCancelled);

// The Outlook module's entry point: mailRow.
using Lookup = std::optional<MailRow> (*)(const QString &databasePath, const QString &pathToDataFile,
                                          const CancellationTest &isCancelled);
inline constexpr const char *lookupSymbol = "maroviLookUpOutlookMailRow";

}
