/*
 * Tests a settings store that saves keyed JSON values to one file and reports trouble through
 * problem() instead of throwing. Each test builds the store on a path inside a temporary folder
 * and writes typed values through its setters. It then checks either a second store opened on the
 * same path or the raw bytes on disk. A malformed file is moved aside under a name with a
 * .malformed- suffix, and a failed write keeps the change in memory. Concurrent writers must each
 * be saved and each emit valueChanged, and defaults() is one shared instance whose path comes from
 * AppPaths.
 */
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"

#include "Common/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// as empty contents instead of failing here.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden files are listed too, so a leftover temporary file would show up in the final comparison
// even if its name starts with a dot.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}

TEST(AppPreferences, ValuesSurviveARestartWithTheirKinds)
{
    TemporaryFolder folder;
    // None of the parent folders exist yet, so the first write must create them; the space in a
    // folder name is part of the path under test.
    const QString path = folder.filePath("config/Veltora Development/settings.json");
    {
        AppPreferences preferences(path);
        // Constructing on a missing path creates no file; only a write does.
        EXPECT_FALSE(QFile::exists(path));
        preferences.setBool("veltora.persistDebugLogs", true);
        preferences.setString("veltora.embeddingModel", QStringLiteral("nomic-embed-text ✓"));
        // The explicit length 13 covers every byte of the literal: ten printable characters, the
        // embedded NUL, the 0xff byte and the trailing NUL. A C-string constructor would stop at
        // the first NUL.
        preferences.setData("veltora.enabledFileTypeGroups", QByteArray("[\"images\"]\0\xff", 13));
        // The largest 64-bit unsigned value checks that a nested JSON value keeps full integer
        // precision across the save and reload.
        preferences.setValue("veltora.parserVersions", {{"pdf", "pdfkit-ocr-v1"}, {"eventID", 18446744073709551615ull}});
        // A key with slashes, spaces and extra dots must still round-trip as one flat key.
        preferences.setBool("veltora.corruptIndex./tmp/a b/veltora.sqlite3", true);
        preferences.setBool("veltora.gone", true);
        // Removing right after setting must leave nothing behind in the saved file, which the
        // reopened store confirms below.
        preferences.removeValue("veltora.gone");
        EXPECT_TRUE(preferences.problem().isEmpty());
    }
    // Leaving the scope destroys the first store, and the file on disk must already be a single
    // JSON object.
    EXPECT_TRUE(nlohmann::json::parse(contents(path).toStdString()).is_object());

    AppPreferences reopened(path);
    EXPECT_EQ(reopened.boolValue("veltora.persistDebugLogs"), true);
    EXPECT_EQ(reopened.stringValue("veltora.embeddingModel"), QStringLiteral("nomic-embed-text ✓"));
    EXPECT_EQ(reopened.dataValue("veltora.enabledFileTypeGroups"), QByteArray("[\"images\"]\0\xff", 13));
    EXPECT_EQ(reopened.value("veltora.parserVersions")["eventID"].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(reopened.boolValue("veltora.corruptIndex./tmp/a b/veltora.sqlite3"), true);
    EXPECT_FALSE(reopened.contains("veltora.gone"));
    // A missing key reads back as a JSON null rather than throwing.
    EXPECT_TRUE(reopened.value("veltora.gone").is_null());

    // A typed read of another kind of value, or of nothing, gives nothing.
    EXPECT_EQ(reopened.boolValue("veltora.embeddingModel"), std::nullopt);
    // Bytes stored with setData are not readable as a string, so the two kinds stay
    // distinguishable in the file.
    EXPECT_EQ(reopened.stringValue("veltora.enabledFileTypeGroups"), std::nullopt);
    EXPECT_EQ(reopened.dataValue("veltora.embeddingModel"), std::nullopt);
    // An object value is not readable as data either.
    EXPECT_EQ(reopened.dataValue("veltora.parserVersions"), std::nullopt);
    EXPECT_EQ(reopened.boolValue("veltora.missing"), std::nullopt);

    // Atomic replacement leaves no temporary files behind.
    EXPECT_EQ(filesIn(folder.filePath("config/Veltora Development")), QStringList {"settings.json"});
}

TEST(AppPreferences, MalformedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // Each input fails in its own way: a truncated literal, an array instead of an object, an
    // empty file, a bare string, and a valid object followed by extra text.
    const QByteArray damaged[] = {"{\"veltora.a\": tru", "[1, 2]", "", "\"veltora\"", "{\"veltora.a\": 1} trailing"};
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        TemporaryFolder folder;
        const QString path = folder.write("settings.json", bytes);
        AppPreferences preferences(path);
        EXPECT_FALSE(preferences.problem().isEmpty());
        EXPECT_FALSE(preferences.contains("veltora.a"));

        // The damaged bytes are renamed aside, not deleted, and exactly one such copy must exist
        // per attempt.
        const QStringList aside = QDir(folder.path()).entryList({"settings.json.malformed-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(contents(folder.filePath(aside.first())), bytes);

        // The first successful write clears the problem and saves a fresh file, while the copy
        // kept aside stays byte for byte unchanged.
        preferences.setBool("veltora.a", false);
        EXPECT_TRUE(preferences.problem().isEmpty());
        EXPECT_EQ(AppPreferences(path).boolValue("veltora.a"), false);
        EXPECT_EQ(contents(folder.filePath(aside.first())), bytes);
    }
}

TEST(AppPreferences, UnreadableOrUnwritableFileLosesNothing)
{
    TemporaryFolder folder;
    // A folder where the file should be cannot be read, even by root.
    const QString blocked = folder.filePath("settings.json");
    // Writing keep inside settings.json makes that path a folder, so the store cannot read it as a
    // file.
    folder.write("settings.json/keep", "kept");
    AppPreferences unreadable(blocked);
    EXPECT_FALSE(unreadable.problem().isEmpty());
    // The value is still held in memory, and the blocking folder and its file are left alone.
    unreadable.setString("veltora.key", QStringLiteral("in memory"));
    EXPECT_EQ(unreadable.stringValue("veltora.key"), QStringLiteral("in memory"));
    EXPECT_EQ(contents(folder.filePath("settings.json/keep")), "kept");

    // A file where the settings folder should be: the change stays in memory, reported.
    folder.write("file", "not a folder");
    // Construction reports nothing here; the problem only surfaces once a write cannot create the
    // folders under a plain file.
    AppPreferences unwritable(folder.filePath("file/Veltora/settings.json"));
    EXPECT_TRUE(unwritable.problem().isEmpty());
    unwritable.setBool("veltora.key", true);
    EXPECT_EQ(unwritable.boolValue("veltora.key"), true);
    EXPECT_FALSE(unwritable.problem().isEmpty());
    // The blocking file keeps its contents, so the failed save did not overwrite it.
    EXPECT_EQ(contents(folder.filePath("file")), "not a folder");
}

TEST(AppPreferences, ConcurrentWritersAllReachTheFile)
{
    TemporaryFolder folder;
    const QString path = folder.filePath("settings.json");
    AppPreferences preferences(path);
    std::atomic<int> changes = 0;
    // A direct connection runs the counter in whichever writer thread emits, so no event loop is
    // needed, and the atomic keeps those increments from racing.
    QObject::connect(&preferences, &AppPreferences::valueChanged, &preferences, [&changes] { ++changes; },
                     Qt::DirectConnection);
    std::vector<std::thread> writers;
    // Four threads write 25 distinct keys each, 100 in all. Thread 3's last key holds 3 * 100 + 24
    // = 324.
    for (int thread = 0; thread < 4; ++thread) {
        writers.emplace_back([&preferences, thread] {
            for (int i = 0; i < 25; ++i)
                preferences.setValue(QStringLiteral("veltora.t%1.%2").arg(thread).arg(i), thread * 100 + i);
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    // Every set must emit exactly once, and the file read after the joins must hold all 100 keys,
    // so no save lost another thread's keys.
    EXPECT_EQ(changes.load(), 100);
    const nlohmann::json stored = nlohmann::json::parse(contents(path).toStdString());
    EXPECT_EQ(stored.size(), 100u);
    EXPECT_EQ(stored["veltora.t3.24"], 324);
}

TEST(AppPreferences, DefaultsLiveInTheTestRunsOwnFolders)
{
    // defaults() hands back the same instance on every call. Its file must be AppPaths' settings
    // file and lie under the data directory, or under XDG_CONFIG_HOME when that is set.
    AppPreferences &defaults = AppPreferences::defaults();
    EXPECT_EQ(&defaults, &AppPreferences::defaults());
    EXPECT_EQ(defaults.filePath(), AppPaths::settingsFile());
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    EXPECT_TRUE(defaults.filePath().startsWith(AppPaths::dataDirectory() + "/")
                || (!configHome.isEmpty() && defaults.filePath().startsWith(configHome)))
        << defaults.filePath().toStdString();
}
