/*
 * Tests the CSV export of search results. text writes a fixed header and one line per result. The
 * size and date columns come from injected Formats, so only the layout is compared.
 * quotedWhenNeeded decides quoting for a single field. write puts the finished text on disk as
 * UTF-8, returning no value on success and an error message on failure. On failure the destination
 * is left untouched and no other file is left beside it.
 */
#include "App/Shell/ResultsCSV.h"
#include "Common/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

SearchResult row(const QString &name, const QString &type, const QString &path, qint64 size)
{
    SearchResult result;
    // The id copies the size, which is distinct in every table here, so rows stay apart without
    // another parameter.
    result.id = size;
    result.fileName = name;
    result.fileType = type;
    result.path = path;
    result.size = size;
    // A fixed timestamp makes every date cell read "at 1700000000, local" through plainFormats.
    result.modifiedAt = 1'700'000'000;
    return result;
}

// Formats that show what reached them, so the file's layout is all that is compared.
ResultsCSV::Formats plainFormats()
{
    // The date text holds a comma and the size text a space, so the expected output shows how text
    // treats formatted cells.
    return {[](qint64 bytes) { return QStringLiteral("%1 B").arg(bytes); },
            [](double seconds) { return QStringLiteral("at %1, local").arg(qint64(seconds)); }};
}

TEST(ResultsCSV, WritesEveryFieldSoThatNoNameShiftsTheColumns)
{
    const QList<SearchResult> rows {
        row(QStringLiteral("Lease \"final\", signed.pdf"), QStringLiteral("PDF"),
            QStringLiteral("/home/anna/Lease \"final\", signed.pdf"), 2048),
        row(QStringLiteral("a.b,c"), QStringLiteral("B,C"), QStringLiteral("/home/anna/a.b,c"), 10),
        row(QStringLiteral("two\r\nlines.txt"), QStringLiteral("TXT"), QStringLiteral("/home/anna/two\r\nlines.txt"), 1),
        row(QStringLiteral("odd\"type"), QStringLiteral("T\"X"), QStringLiteral("/odd"), 2),
        row(QStringLiteral("cr"), QStringLiteral("T\rX"), QStringLiteral("/cr"), 3),
    };
    // In this output the name, size, date and path cells are always quoted: "cr" and "/odd" are
    // quoted too. The type is quoted only when needed, so PDF and TXT stay bare while "B,C"
    // becomes "\"B,C\"". Any inner quote is doubled.
    const QString expected = QStringLiteral(
        "Name,Type,Size,Date Modified,Path\n"
        "\"Lease \"\"final\"\", signed.pdf\",PDF,\"2048 B\",\"at 1700000000, local\","
        "\"/home/anna/Lease \"\"final\"\", signed.pdf\"\n"
        "\"a.b,c\",\"B,C\",\"10 B\",\"at 1700000000, local\",\"/home/anna/a.b,c\"\n"
        "\"two\r\nlines.txt\",TXT,\"1 B\",\"at 1700000000, local\",\"/home/anna/two\r\nlines.txt\"\n"
        "\"odd\"\"type\",\"T\"\"X\",\"2 B\",\"at 1700000000, local\",\"/odd\"\n"
        "\"cr\",\"T\rX\",\"3 B\",\"at 1700000000, local\",\"/cr\"\n");
    EXPECT_EQ(ResultsCSV::text(rows, plainFormats()), expected);
}

TEST(ResultsCSV, NoRowsIsTheHeaderAlone)
{
    EXPECT_EQ(ResultsCSV::text({}, plainFormats()), QStringLiteral("Name,Type,Size,Date Modified,Path\n"));
}

TEST(ResultsCSV, AFieldIsQuotedWhenItCouldBreakTheLine)
{
    struct Case {
        QString field;
        QString written;
    };
    // Spaces and semicolons leave a field bare. A comma, quote, CR or LF wraps it in quotes, and
    // an inner quote is doubled: a"b is written "a""b".
    const std::vector<Case> cases {
        {QStringLiteral("PDF"), QStringLiteral("PDF")},
        {QString(), QString()},
        {QStringLiteral("a b;c"), QStringLiteral("a b;c")},
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\"")},
        {QStringLiteral("a\rb"), QStringLiteral("\"a\rb\"")},
        {QStringLiteral("a\nb"), QStringLiteral("\"a\nb\"")},
    };
    for (const Case &test : cases)
        EXPECT_EQ(ResultsCSV::quotedWhenNeeded(test.field), test.written) << test.field.toStdString();
}

TEST(ResultsCSV, WritesUTF8AndReplacesWhatWasThere)
{
    TemporaryFolder folder;
    // The older content is longer than the new text, so any leftover tail would show that the file
    // was only partly overwritten.
    const QString path = folder.write(QStringLiteral("results.csv"), "an older export, much longer than the new one");
    // The ß checks that the bytes on disk are UTF-8.
    const QString text = QStringLiteral("Name,Type,Size,Date Modified,Path\n\"Stra\u00dfe.pdf\",PDF,\"1\",\"2\",\"/x\"\n");
    EXPECT_EQ(ResultsCSV::write(path, text), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text.toUtf8());
}

TEST(ResultsCSV, AFailedWriteLeavesTheDestinationAsItWas)
{
    TemporaryFolder folder;
    // A folder where the file should go: nothing can replace it.
    const QString destination = folder.filePath(QStringLiteral("results.csv"));
    // Writing kept.txt inside results.csv makes the destination a directory.
    folder.write(QStringLiteral("results.csv/kept.txt"), "kept");

    const std::optional<QString> error = ResultsCSV::write(destination, QStringLiteral("Name\n"));
    ASSERT_TRUE(error);
    // A failure must come with a message, not just an empty error.
    EXPECT_FALSE(error->isEmpty());
    QFile kept(destination + QStringLiteral("/kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    // No half-written file is left beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("results.csv")}));
}

}
