/*
 * Tests how a mail message file becomes a preview page. The `OutlookProfile` helper writes a
 * message file, made of a 512-byte non-text prefix, an optional UTF-16LE body and zero padding. It
 * can also write a database row keyed by the file's path relative to the profile's Data folder,
 * and `EmailMessagePage::extractEmailHTML` combines the file and that row. Parameterized cases
 * cover the header placed right after the body tag, escaping, dropping the date, and fallbacks
 * when the row, the profile or a closed body is missing. Each page must carry the content security
 * policy before its body. Further tests cover the error for an empty file, the file-size limit,
 * `wrapEmailHTML` on its own, and `EmailPreviewView` rendering and searching in a live web view.
 */
#include "WebPreviewTestSupport.h"

#include "App/Preview/DocumentPreviewHTML.h"
#include "App/Preview/EmailMessagePage.h"
#include "App/Preview/EmailPreviewView.h"
#include "Common/TemporaryFolder.h"
#include "Model/ExtractionError.h"
#include "Model/JsonCoding.h"
#include "Model/LocalizedDateText.h"
#include "Support/CancellationToken.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>

using namespace WebPreviewTestSupport;

namespace {

// Writes each UTF-16 code unit low byte first, so 'A' (0x0041) becomes 0x41 followed by 0x00.
// `QString` iteration already yields surrogate pairs as two units.
QByteArray utf16LittleEndian(const QString &text)
{
    QByteArray bytes;
    for (const QChar character : text) {
        bytes.append(char(character.unicode() & 0xff));
        bytes.append(char(character.unicode() >> 8));
    }
    return bytes;
}

// One row of the Mail table. For the expected text, `timeSent` is shifted by
// `JsonCoding::referenceDateOffset` before it is formatted as a date.
struct MailRow {
    QString subject;
    QString sender;
    QString recipients;
    double timeSent = 0;
    QString preview;
};

// An Outlook profile copied to disk: its database and one message file in its Messages tree,
// or a message file outside any profile.
class OutlookProfile {
public:
    // Returns the written path. The body must be found after 512 bytes of 0x02 and ends before 64
    // zero bytes. Inside the profile, the file lies under `Main Profile/Data` at the same relative
    // path that `addRow` stores. The loose copy has no database anywhere above it.
    QString message(const std::optional<QString> &body, bool inProfile = true)
    {
        const QString relative = QStringLiteral("Messages/0T/0B/x.olk15Message");
        QByteArray bytes(512, '\x02');
        if (body)
            bytes += utf16LittleEndian(*body);
        bytes += QByteArray(64, '\0');
        return inProfile ? folder.write(QStringLiteral("Main Profile/Data/") + relative, bytes)
                         : folder.write(QStringLiteral("Loose/x.olk15Message"), bytes);
    }

    void addRow(const MailRow &row)
    {
        // `sqlite3_open` creates the database file but not missing folders, so the folder is made
        // first.
        QDir().mkpath(folder.filePath(QStringLiteral("Main Profile/Data")));
        sqlite3 *db = nullptr;
        // In a void helper, a failed `ASSERT` returns from `addRow` only. The calling test then
        // goes on without a row.
        ASSERT_EQ(sqlite3_open(folder.filePath(QStringLiteral("Main Profile/Data/Outlook.sqlite")).toUtf8().constData(), &db),
                  SQLITE_OK);
        // `IF NOT EXISTS` lets `addRow` run more than once on one profile. The column order
        // matches the positional values of the INSERT below.
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS Mail (PathToDataFile TEXT, Message_NormalizedSubject TEXT, "
                     "Message_SenderList TEXT, Message_DisplayTo TEXT, Message_TimeSent REAL, Message_Preview TEXT);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        // This `PathToDataFile` literal equals the relative path that `message()` writes, which is
        // the only link between the row and the file.
        sqlite3_prepare_v2(db, "INSERT INTO Mail VALUES ('Messages/0T/0B/x.olk15Message', ?, ?, ?, ?, ?);", -1, &insert,
                           nullptr);
        // Parameters are bound in column order: subject, sender, recipients, time, then preview at
        // index 5. `SQLITE_TRANSIENT` makes SQLite keep its own copy of each text.
        const QByteArray texts[] = {row.subject.toUtf8(), row.sender.toUtf8(), row.recipients.toUtf8(), row.preview.toUtf8()};
        sqlite3_bind_text(insert, 1, texts[0].constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, texts[1].constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, texts[2].constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 4, row.timeSent);
        sqlite3_bind_text(insert, 5, texts[3].constData(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    TemporaryFolder folder;
};

// The upper-case BODY tag has attributes, so the header has to go after the tag's closing bracket
// with the attributes kept intact. The first case checks exactly that join.
const QString body = QStringLiteral("<html><head></head><BODY class=\"mail\" style=\"margin: 0\"><p>Quarterly report "
                                    "attached</p></BODY></html>");
// Seconds since 2001: 2024-03-05 14:30 UTC.
constexpr double sentTime = 731341800;

// `shown` and `absent` are substrings the page must and must not contain. A `nullopt` `row` or
// `body` leaves that part out of the profile.
struct PageCase {
    const char *name;
    bool inProfile;
    std::optional<MailRow> row;
    std::optional<QString> body;
    QStringList shown;
    QStringList absent;
};

class EmailMessagePageCases : public ::testing::TestWithParam<PageCase> {};

TEST_P(EmailMessagePageCases, buildsThePageFromTheBodyAndTheDatabaseRow)
{
    const PageCase &c = GetParam();
    OutlookProfile profile;
    if (c.row)
        profile.addRow(*c.row);
    const QString path = profile.message(c.body, c.inProfile);
    const QString page = EmailMessagePage::extractEmailHTML(path, CancellationToken());
    for (const QString &text : c.shown)
        EXPECT_TRUE(page.contains(text)) << text.toStdString() << "\n" << page.toStdString();
    for (const QString &text : c.absent)
        EXPECT_FALSE(page.contains(text)) << text.toStdString() << "\n" << page.toStdString();
    // The sender's HTML never runs or loads anything, whatever the view lets through.
    const qsizetype policy = page.indexOf(DocumentPreviewHTML::contentSecurityPolicy());
    // This holds for every case, including pages built without a closed body. `indexOf` returns -1
    // when there is no `<body`, which would fail the next check, so every page must have a body
    // tag after the policy.
    EXPECT_GE(policy, 0) << page.toStdString();
    EXPECT_LT(policy, page.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive));
}

// The subject holds '<', '>' and '&' to check escaping. The preview holds a newline to check that
// line breaks survive in the pre-wrap block.
const MailRow row {QStringLiteral("Merger <draft> & notes"), QStringLiteral("Ann Lee"), QStringLiteral("Bo Chan; Cy Dee"),
                   sentTime, QStringLiteral("First line\nSecond line")};

// Copies the shared row with only the time changed. Cases with zero and negative times expect the
// Date line to be dropped.
MailRow withTime(double time)
{
    MailRow changed = row;
    changed.timeSent = time;
    return changed;
}

// The lambda turns each case's name into the test-name suffix. gtest accepts only letters, digits
// and underscores there, which is why the names are camel-case.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmailMessagePageCases,
    ::testing::Values(
        PageCase {"headerRightAfterTheBodyTag", true, row, body,
                  {QStringLiteral("style=\"margin: 0\"><div style=\"font-family"),
                   QStringLiteral("Merger &lt;draft&gt; &amp; notes"), QStringLiteral("<strong>From:</strong> Ann Lee"),
                   QStringLiteral("<strong>To:</strong> Bo Chan; Cy Dee"),
                   QStringLiteral("<div><strong>Date:</strong> ")
                       + LocalizedDateText::mediumDateShortTime(sentTime + JsonCoding::referenceDateOffset) + QStringLiteral("</div>"),
                   QStringLiteral("Quarterly report")},
                  {QStringLiteral("<draft>")}},
        PageCase {"noDateForATimeOfZero", true, withTime(0), body, {QStringLiteral("From:")}, {QStringLiteral("Date:")}},
        PageCase {"noDateForANegativeTime", true, withTime(-5), body, {QStringLiteral("From:")}, {QStringLiteral("Date:")}},
        PageCase {"outsideAProfileTheBodyStandsAlone", false, row, body, {QStringLiteral("Quarterly report")},
                  {QStringLiteral("From:"), QStringLiteral("Merger")}},
        PageCase {"withoutARowTheBodyStandsAlone", true, std::nullopt, body, {QStringLiteral("Quarterly report")},
                  {QStringLiteral("From:")}},
        PageCase {"withoutABodyTheHeaderAndPreviewShow", true, row, std::nullopt,
                  {QStringLiteral("white-space: pre-wrap"), QStringLiteral("First line\nSecond line"),
                   QStringLiteral("Merger &lt;draft&gt; &amp; notes")},
                  {QStringLiteral("Quarterly")}},
        PageCase {"anUnclosedBodyIsNoBody", true, row, QStringLiteral("<html><body>Half a message"),
                  {QStringLiteral("First line")}, {QStringLiteral("Half a message")}}),
    [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

// Outside a profile, no row can be found, and the file holds no body, so there is nothing to show
// and extraction throws.
TEST(EmailMessagePage, aFileWithNeitherBodyNorHeaderCannotBeShown)
{
    OutlookProfile profile;
    const QString path = profile.message(std::nullopt, false);
    try {
        EmailMessagePage::extractEmailHTML(path, CancellationToken());
        FAIL() << "no error";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Could not extract email content from this file."));
    }
}

TEST(EmailMessagePage, aFileOverTheLimitIsNotRead)
{
    TemporaryFolder folder;
    // The raw body with no prefix. `resize` makes each file exactly the given length, so the two
    // files differ only in size.
    const QByteArray page = utf16LittleEndian(body);
    const auto make = [&](const QString &name, qint64 size) {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(page);
        file.resize(size);
        return path;
    };
    const QString atTheLimit = make(QStringLiteral("limit.olk15Message"), EmailMessagePage::largestMessageFile);
    // One byte past `largestMessageFile`. This file is refused with its own message, while the
    // file at exactly the limit is still read.
    const QString over = make(QStringLiteral("over.olk15Message"), EmailMessagePage::largestMessageFile + 1);
    EXPECT_TRUE(EmailMessagePage::extractEmailHTML(atTheLimit, CancellationToken()).contains(QStringLiteral("Quarterly")));
    try {
        EmailMessagePage::extractEmailHTML(over, CancellationToken());
        FAIL() << "no error";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("This message is too large to preview."));
    }
}

TEST(EmailMessagePage, aBodyWithoutABodyTagGoesInsideANewPageBelowTheHeader)
{
    // Only the second field is checked, as the `From:` line.
    const EmailMessagePage::Header header {QStringLiteral("S"), QStringLiteral("F"), QStringLiteral("T"), QString(), QString()};
    const QString page = EmailMessagePage::wrapEmailHTML(header, QStringLiteral("<p>Just a paragraph</p>"));
    // With no body tag in the input, `wrapEmailHTML` builds a whole new page. The header comes
    // first, and the input is wrapped in a div that closes the body.
    EXPECT_TRUE(page.startsWith(QStringLiteral("<html><head>\n<meta charset=\"utf-8\">")));
    EXPECT_LT(page.indexOf(QStringLiteral("<strong>From:</strong> F")), page.indexOf(QStringLiteral("Just a paragraph")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("<p>Just a paragraph</p></div>\n</body></html>")));
    // Without a header, the input comes back unchanged.
    EXPECT_EQ(EmailMessagePage::wrapEmailHTML(std::nullopt, QStringLiteral("<body>x</body>")), QStringLiteral("<body>x</body>"));
}

TEST(EmailPreviewView, showsTheMessageOnALightPageAndFindsInIt)
{
    OutlookProfile profile;
    profile.addRow(row);
    const QString path = profile.message(body);
    // Keeps the last total and current values passed to the view's callback.
    std::optional<std::pair<qsizetype, std::optional<qsizetype>>> state;
    EmailPreviewView view([&](qsizetype total, std::optional<qsizetype> current) { state = {total, current}; });
    view.resize(800, 600);
    view.show();
    // The spy is attached before `setInput` so that a quick `searchFinished` is not missed.
    QSignalSpy searched(&view.coordinator(), &WebPreviewCoordinator::searchFinished);
    view.setInput({QUrl::fromLocalFile(path), QStringLiteral("quarterly"), {QStringLiteral("report")},
                   PreviewNavigationAction::restart, 0, 1.0});
    ASSERT_TRUE(waitUntil([&] { return !searched.isEmpty(); }));
    // The case-insensitive query `"quarterly"` matches once in the body, so the total is 1. The
    // reported current value is checked next.
    ASSERT_TRUE(waitUntil([&] { return state && state->first == 1; }));
    EXPECT_EQ(state->second, 1);
    // `innerText` reads the unescaped subject back, followed by the From, To and Date lines in
    // that order, ahead of the body text.
    const QString text = evaluate(*view.webView()->page(), QStringLiteral("document.body.innerText")).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Merger <draft> & notes\nFrom: Ann Lee\nTo: Bo Chan; Cy Dee\nDate: ")))
        << text.toStdString();
    EXPECT_EQ(view.webView()->page()->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(view.coordinator().configuration().logCategory, QStringLiteral("EmailPreview"));
}

}
