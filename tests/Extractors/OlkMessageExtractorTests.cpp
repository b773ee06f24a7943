/*
 * Exercises OlkMessageExtractor on message files built in a temporary folder, checking the text,
 * diagnostics and errors it produces. messageFile assembles each file from 8-bit header text and a
 * UTF-16LE HTML body set between fixed binary runs. extract and extractionFailure then run the
 * extractor on that file with a default CancellationToken. When a test writes Outlook.sqlite into
 * a Data folder above the file, a Mail row whose PathToDataFile matches the file supplies the
 * header fields instead of the file itself. Without a matching row, or with a database that cannot
 * be read, the file is read on its own, and the diagnostics name which source was used.
 */
#include "Common/TemporaryFolder.h"
#include "Model/QtPrinters.h"

#include "Extractors/OlkMessageExtractor.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <stdexcept>

namespace {

// Diagnostics reported when the header fields come from the file alone, and when they come from a
// matching Mail row in Outlook's database.
const QString binaryOnly = QStringLiteral("binary-only");
const QString fromDatabase = QStringLiteral("sqlite+binary");

// Emits each UTF-16 code unit as its low byte and then its high byte, so "A" (0x0041) becomes 0x41
// 0x00. Surrogates are copied unit by unit, which lets a test build an unpaired one.
QByteArray utf16LittleEndian(const QString &text)
{
    QByteArray bytes;
    for (const QChar unit : text) {
        bytes.append(char(unit.unicode() & 0xFF));
        bytes.append(char(unit.unicode() >> 8));
    }
    return bytes;
}

// An Outlook message file as Outlook lays it out: binary records, the header fields as 8-bit
// text, more binary, then the body as UTF-16LE HTML; padded past the smallest valid size.
QByteArray messageFile(const QByteArray &headers, const QString &html = QString())
{
    QByteArray bytes("\x00\x01\x02\x03\xFF\xFE\x10\x00", 8);
    bytes += headers;
    bytes += QByteArray("\x00\x00\x7F\x01", 4);
    bytes += utf16LittleEndian(html);
    // Pads with NUL bytes to one more than smallestRefusedSize, so a file with few headers and no
    // body still passes the size check and the test reaches the part it is about.
    if (bytes.size() <= OlkMessageExtractor::smallestRefusedSize)
        bytes += QByteArray(OlkMessageExtractor::smallestRefusedSize + 1 - bytes.size(), '\0');
    return bytes;
}

const QByteArray standardHeaders = "Subject: Quarterly figures\r\nFrom: Ann <ann@example.com>\r\nTo: Bob "
                                   "<bob@example.com>\r\nDate: Mon, 1 Jan 2024 09:00:00 +0000\r\n";
const QString standardHtml = QStringLiteral("<html><body><p>Revenue rose &amp; costs fell.</p></body></html>");

ExtractedDocument extract(const QString &path, const OlkMessageExtractor &extractor = OlkMessageExtractor())
{
    return extractor.extract(path, CancellationToken());
}

// Returns the message of an ExtractionError, or nullopt when extraction succeeds. Any other
// exception passes through and fails the test.
std::optional<QString> extractionFailure(const QString &path)
{
    try {
        extract(path);
    } catch (const ExtractionError &error) {
        return error.message();
    }
    return std::nullopt;
}

// Outlook's database in the profile's Data folder, with one Mail row per values text.
void writeOutlookDatabase(const QString &dataFolder, const QString &rows)
{
    QDir().mkpath(dataFolder);
    sqlite3 *db = nullptr;
    const int opened
        = sqlite3_open(QDir(dataFolder).filePath(QStringLiteral("Outlook.sqlite")).toUtf8().constData(), &db);
    const QString sql
        = QStringLiteral("CREATE TABLE Mail (PathToDataFile TEXT, Message_NormalizedSubject TEXT, Message_SenderList "
                         "TEXT, Message_DisplayTo TEXT, Message_TimeSent REAL, Message_Preview TEXT); ")
        + rows;
    // The script runs only if the open succeeded, and the handle is closed on both paths. A
    // failure of either step throws, so no test goes on without its database; because the script
    // creates the Mail table, calling this twice for one folder fails.
    const int executed
        = opened == SQLITE_OK ? sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) : opened;
    sqlite3_close(db);
    if (executed != SQLITE_OK)
        throw std::runtime_error("cannot write the Outlook database");
}

} // namespace

TEST(OlkMessageExtractor, RefusesFilesOf256BytesOrFewer)
{
    const TemporaryFolder folder;
    // 14 bytes of header plus 242 spaces makes exactly 256 bytes, the largest size refused. One
    // more space gives 257, which is read, and the trailing spaces do not reach the text.
    const QByteArray small = "Subject: tiny\n" + QByteArray(256 - 14, ' ');
    EXPECT_EQ(extractionFailure(folder.write(QStringLiteral("small.olk15Message"), small)),
              QStringLiteral("File too small to be a valid .olk15Message"));
    EXPECT_EQ(extract(folder.write(QStringLiteral("enough.olk15Message"), small + ' ')).text,
              QStringLiteral("Subject: tiny"));
}

TEST(OlkMessageExtractor, WithoutDatabaseReadsTheFilesOwnFields)
{
    const TemporaryFolder folder;
    const ExtractedDocument document =
        extract(folder.write(QStringLiteral("message.olk15Message"), messageFile(standardHeaders, standardHtml)));
    // Header lines and body are joined by single spaces, with line ends dropped, tags removed and
    // the &amp; entity decoded.
    EXPECT_EQ(document.text,
        QStringLiteral("Subject: Quarterly figures From: Ann <ann@example.com> To: Bob <bob@example.com> "
                       "Date: Mon, 1 Jan 2024 09:00:00 +0000 Revenue rose & costs fell."));
    EXPECT_EQ(document.diagnostics, QStringList {binaryOnly});
    EXPECT_EQ(document.parserVersion, QStringLiteral("olk15-v2"));
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.pageMap);
}

TEST(OlkMessageExtractor, HeaderScan)
{
    // Each case holds headers only, so the text is just the recognised header lines. Lines
    // beginning with a tab or spaces fold into the previous value with one space, and an empty
    // value takes the following line. Unrecognised keys such as X are dropped.
    const struct {
        const char *label;
        QByteArray headers;
        QString text;
    } cases[] = {
        {"lower-case key", "subject: quiet\n", QStringLiteral("Subject: quiet")},
        // Reply-To and Resent-Date do not begin a line with To or Date.
        {"reply-to first", "Reply-To: other@example.com\nTo: bob@example.com\n",
         QStringLiteral("To: bob@example.com")},
        {"continuation", "Subject: first\n\tsecond\n  third\nX: y\n", QStringLiteral("Subject: first second third")},
        {"CR LF", "Subject: first\r\n\tsecond\r\nFrom: ann\r\n", QStringLiteral("Subject: first second From: ann")},
        {"value on the next line", "Subject: \nnext line\n", QStringLiteral("Subject: next line")},
        // Header text is the message's own: encoded words and UTF-8 read as in any mail.
        {"encoded words", "Subject: =?utf-8?q?caf=C3=A9?=\nFrom: Andr\xC3\xA9\n",
         QStringLiteral("Subject: café From: André")},
    };
    const TemporaryFolder folder;
    for (const auto &example : cases) {
        const QString path = folder.write(QStringLiteral("m.olk15Message"), messageFile(example.headers));
        EXPECT_EQ(extract(path).text, example.text) << example.label;
    }
}

TEST(OlkMessageExtractor, HeaderScanStopsAtItsLimit)
{
    const TemporaryFolder folder;
    // The leading 8 bytes and 600 bytes of x put "Subject:" at offset 609. That is beyond the
    // 512-byte scan limit given as the third constructor argument but within the default limit, so
    // only the default extractor finds it.
    const QString path = folder.write(
        QStringLiteral("m.olk15Message"), messageFile(QByteArray(600, 'x') + "\nSubject: late\n", standardHtml));
    EXPECT_EQ(extract(path, OlkMessageExtractor(OlkMessageExtractor::standardExtensions(),
                                                OlkMessageExtractor::standardParserVersion(), 512))
                  .text,
              QStringLiteral("Revenue rose & costs fell."));
    EXPECT_EQ(extract(path).text, QStringLiteral("Subject: late Revenue rose & costs fell."));
}

TEST(OlkMessageExtractor, HTMLBody)
{
    // Each case calls bodyText directly on raw bytes. One prefixed byte puts the UTF-16 text at an
    // odd offset and the body is still found. An upper-case tag, a missing closing tag or an
    // unpaired surrogate each give an empty body.
    const struct {
        const char *label;
        QByteArray bytes;
        QString body;
    } cases[] = {
        {"found at an odd offset", "\x01" + messageFile("", standardHtml),
            QStringLiteral("Revenue rose & costs fell.")},
        // The markers are matched byte for byte.
        {"upper-case tag", messageFile("Subject: s\n", QStringLiteral("<HTML><p>hidden</p></HTML>")), QString()},
        {"no end", messageFile("Subject: s\n", QStringLiteral("<html><p>hidden</p>")), QString()},
        {"lone surrogate",
            messageFile("Subject: s\n", QStringLiteral("<html>a") + QChar(0xD800) + QStringLiteral("</html>")),
            QString()},
    };
    const TemporaryFolder folder;
    for (const auto &example : cases)
        EXPECT_EQ(OlkMessageExtractor::bodyText(example.bytes), example.body) << example.label;

    // With no recognised header line and no body, nothing is left, and that is an extraction
    // failure rather than an empty document.
    EXPECT_EQ(extractionFailure(folder.write(QStringLiteral("empty.olk15Message"), messageFile("no fields here"))),
              QStringLiteral("No extractable text in .olk15Message"));
}

TEST(OlkMessageExtractor, DatabaseLocation)
{
    // The database sits in the Data folder that holds the Messages tree, and pathToDataFile is the
    // message path relative to that folder, the form the Mail table stores.
    const OlkMessageExtractor::DatabaseLocation usual =
        OlkMessageExtractor::databaseLocation(QStringLiteral("/home/ann/Outlook/Data/Messages/0T/0B/m.olk15Message"));
    EXPECT_EQ(usual.databasePath, QStringLiteral("/home/ann/Outlook/Data/Outlook.sqlite"));
    EXPECT_EQ(usual.pathToDataFile, QStringLiteral("Messages/0T/0B/m.olk15Message"));

    // A "Messages" folder above the profile is part of the way to it, not the one to leave out.
    const OlkMessageExtractor::DatabaseLocation nested =
        OlkMessageExtractor::databaseLocation(QStringLiteral("/srv/Messages/Data/Messages/m.olk15Message"));
    EXPECT_EQ(nested.databasePath, QStringLiteral("/srv/Messages/Data/Outlook.sqlite"));
    EXPECT_EQ(nested.pathToDataFile, QStringLiteral("Messages/m.olk15Message"));

    // A path with no Data folder above it gives an empty databasePath.
    EXPECT_TRUE(
        OlkMessageExtractor::databaseLocation(QStringLiteral("/home/ann/m.olk15Message")).databasePath.isEmpty());
}

TEST(OlkMessageExtractor, TakesHeaderFieldsFromOutlooksDatabaseWhenItKnowsTheFile)
{
    const TemporaryFolder folder;
    // The Messages folder above the profile repeats the nested DatabaseLocation case, so the
    // lookup must resolve to the Data folder nearest the file.
    const QString data = folder.filePath(QStringLiteral("Messages/Profile/Data"));
    // Three rows: one with every field, one with only a subject, a zero time and a preview, and
    // one of NULLs; unknown.olk15Message is left out on purpose.
    writeOutlookDatabase(data,
        QStringLiteral("INSERT INTO Mail VALUES ('Messages/0T/full.olk15Message', 'From the database', "
                       "'Dana', 'Eve; Frank', 725875200, 'Preview words'), "
                       "('Messages/0T/nobody.olk15Message', 'Only preview', NULL, NULL, 0, 'Preview words'), "
                       "('Messages/0T/nulls.olk15Message', NULL, NULL, NULL, NULL, NULL);"));
    const auto write = [&](const char *name, const QString &html) {
        return folder.write(QStringLiteral("Messages/Profile/Data/Messages/0T/") + QLatin1String(name),
                            messageFile(standardHeaders, html));
    };

    const ExtractedDocument full = extract(write("full.olk15Message", standardHtml));
    EXPECT_TRUE(full.text.startsWith(QStringLiteral("Subject: From the database From: Dana To: Eve; Frank Date: ")));
    // The stored time is checked only for its year, leaving the date's format to the extractor.
    EXPECT_TRUE(full.text.contains(QStringLiteral("2024")));
    // With a body, the preview is left out; the file's own fields are not read.
    EXPECT_TRUE(full.text.endsWith(QStringLiteral(" Revenue rose & costs fell.")));
    EXPECT_FALSE(full.text.contains(QStringLiteral("Preview")));
    EXPECT_FALSE(full.text.contains(QStringLiteral("Quarterly")));
    EXPECT_EQ(full.diagnostics, QStringList {fromDatabase});

    // No body: the preview stands in; a time of 0 gives no Date line.
    const ExtractedDocument previewed = extract(write("nobody.olk15Message", QString()));
    EXPECT_EQ(previewed.text, QStringLiteral("Subject: Only preview Preview words"));

    // A row of NULLs still counts: no header lines at all, not the file's.
    const ExtractedDocument nulls = extract(write("nulls.olk15Message", standardHtml));
    EXPECT_EQ(nulls.text, QStringLiteral("Revenue rose & costs fell."));
    EXPECT_EQ(nulls.diagnostics, QStringList {fromDatabase});

    // A file the database does not know is read on its own.
    const ExtractedDocument unknown = extract(write("unknown.olk15Message", standardHtml));
    EXPECT_TRUE(unknown.text.startsWith(QStringLiteral("Subject: Quarterly figures")));
    EXPECT_EQ(unknown.diagnostics, QStringList {binaryOnly});
}

TEST(OlkMessageExtractor, ADatabaseThatCannotAnswerLeavesTheFileToItself)
{
    const TemporaryFolder folder;
    // A file at the database path that is not SQLite makes the lookup fail. The extractor then
    // falls back to the file's own fields with the binary-only diagnostic rather than failing.
    folder.write(QStringLiteral("Data/Outlook.sqlite"), "this is not SQLite");
    const ExtractedDocument document = extract(
        folder.write(QStringLiteral("Data/Messages/m.olk15Message"), messageFile(standardHeaders, standardHtml)));
    EXPECT_TRUE(document.text.startsWith(QStringLiteral("Subject: Quarterly figures")));
    EXPECT_EQ(document.diagnostics, QStringList {binaryOnly});
}

TEST(OlkMessageExtractor, ACancelledExtractionReadsNothing)
{
    const TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("m.olk15Message"), messageFile(standardHeaders));
    // The token is cancelled before extract is called, so the extractor must check it and throw
    // CancellationError instead of returning a result.
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(OlkMessageExtractor().extract(path, source.token()), CancellationError);
}
