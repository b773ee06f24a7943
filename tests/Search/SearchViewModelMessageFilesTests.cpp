/*
 * Checks the from: and to: operators and AI requests for email against message files written to
 * disk in three formats. Each file is indexed with the text its real extractor returns, beside a
 * mail row written straight into the database and a plain note. The expected rows show that only a
 * message's own sender and recipient headers match. Names that appear in a body or in a note's
 * text do not.
 */
#include "SearchViewModelFixture.h"

#include "Store/MailRowWriter.h"

#include "Extractors/OlkMessageExtractor.h"
#include "Extractors/RFC822DocumentExtractor.h"
#include "Model/MailAccount.h"
#include "Model/MailMessage.h"
#include "Support/CancellationToken.h"

#include <QFileInfo>

namespace {

// Writes each UTF-16 code unit low byte first, so "A" (0x0041) becomes the bytes 0x41 0x00. A
// character outside the basic plane is already two units in QString and is written as both.
QByteArray utf16LittleEndian(const QString &text)
{
    QByteArray bytes;
    for (const QChar unit : text) {
        bytes.append(char(unit.unicode() & 0xFF));
        bytes.append(char(unit.unicode() >> 8));
    }
    return bytes;
}

// Message files as mail programs write them, indexed with the text their extractors give,
// beside a retired mail record and a note that names the same people in its text. Dawson
// wrote the first message and the Outlook memo; the reply only quotes her.
class SearchViewModelMessageFilesTest : public SearchViewModelFixture {
protected:
    void SetUp() override
    {
        SearchViewModelFixture::SetUp();
        addMessage(QStringLiteral("eyes.eml"),
                   "Subject: Eyes\r\nFrom: Jane Dawson <jane.dawson@example.com>\r\n"
                   "To: Bob Marsh <bob@example.com>\r\nCc: Carol <carol@example.com>\r\n"
                   "Date: Mon, 1 Jan 2024 09:00:00 +0000\r\n\r\nThe unblinking stare of the owl.\r\n",
                   1);
        const QByteArray reply = "Subject: Re: Eyes\nFrom: Bob Marsh <bob@example.com>\nTo: Erin <erin@example.com>\n"
                                 "Date: Tue, 2 Jan 2024 09:00:00 +0000\n\nAgreed.\n-----Original Message-----\n"
                                 "From: Jane Dawson\nTo: Bob Marsh, Carol\nThe unblinking stare\n";
        // The message's byte count comes first, computed from the reply itself so the framing
        // matches its length. Then comes the message, then a trailing property list.
        addMessage(QStringLiteral("reply.emlx"),
                   QByteArray::number(reply.size()) + '\n' + reply + "<?xml version=\"1.0\"?><plist/>", 2);
        QByteArray memo("\x00\x01\x02\x03\xFF\xFE\x10\x00", 8);
        memo += "Subject: Budget\r\nFrom: Jane Dawson <jane.dawson@example.com>\r\nTo: Frank <frank@example.com>\r\n"
                "Date: Wed, 3 Jan 2024 09:00:00 +0000\r\n";
        memo += QByteArray("\x00\x00\x7F\x01", 4);
        memo += utf16LittleEndian(QStringLiteral("<html><body><p>Owl food for the year.</p></body></html>"));
        memo += QByteArray(OlkMessageExtractor::smallestRefusedSize, '\0');
        addMessage(QStringLiteral("memo.olk15Message"), memo, 3);
        addDocument(QStringLiteral("notes.txt"),
                    QStringLiteral("From: Jane Dawson To: Carol. Notes on the unblinking owl."), 4);
        storeDocuments();
        // The mail row goes in after the document batch, through its own writer on the same
        // database file.
        storeRetiredMail(QStringLiteral("Dawson's retired note"), QStringLiteral("dawson"));
    }

    // Writes the message file and indexes it with the text its extractor gives.
    void addMessage(const QString &name, const QByteArray &bytes, qint64 index)
    {
        const QString path = m_folder.write(name, bytes);
        // The extractor is picked by suffix alone: ".olk15Message" files go to
        // OlkMessageExtractor, and both ".eml" and ".emlx" go to the RFC 822 one.
        const ExtractedDocument extracted = QFileInfo(path).suffix() == u"olk15Message"
            ? OlkMessageExtractor().extract(path, CancellationToken())
            : RFC822DocumentExtractor().extract(path, CancellationToken());
        // The document is stored under root(), not under the temporary folder. The file on disk
        // only feeds the extractor.
        addDocument(name, extracted.text, index);
    }

    void storeRetiredMail(const QString &subject, const QString &sender)
    {
        MailAccount account;
        account.id = QStringLiteral("account");
        account.emailAddress = QStringLiteral("anna@example.com");
        account.displayName = QStringLiteral("Anna");
        account.tenantId = QStringLiteral("tenant");
        // The account is written first so the message's accountId refers to a stored account.
        m_writeStore->upsertMailAccount(account);
        MailMessage message;
        message.accountId = account.id;
        message.graphMessageId = subject;
        message.subject = subject;
        message.senderAddress = sender + QStringLiteral("@example.com");
        message.senderName = sender;
        message.recipientAddresses = QStringLiteral("anna@example.com");
        // The body word "unblinking" lets this row match a sender query combined with that word.
        message.bodyContent = QStringLiteral("unblinking");
        message.receivedAt = baseTime;
        message.folderName = QStringLiteral("Inbox");
        MailRowWriter(m_folder.filePath(QStringLiteral("index.sqlite3"))).insert(message);
    }

    QStringList shownNamesSorted()
    {
        QStringList names = shownNames();
        names.sort();
        return names;
    }
};

TEST_F(SearchViewModelMessageFilesTest, FromAndToMatchTheHeadersOfMessageFilesBesideTheRetiredRecords)
{
    struct Case {
        const char *query;
        QStringList rows;
    };
    const QString eyes = QStringLiteral("eyes.eml");
    const QString reply = QStringLiteral("reply.emlx");
    const QString memo = QStringLiteral("memo.olk15Message");
    const QString retired = QStringLiteral("Dawson's retired note");
    // A name in a message's body (the reply's quoted header) or in another file's text is
    // no sender or recipient.
    const std::vector<Case> cases = {
        {"from:dawson", {retired, eyes, memo}},
        {"from:JANE.DAWSON@example.com", {eyes, memo}},
        {"from:dawson unblinking", {retired, eyes}},
        {"from:bob unblinking", {reply}},
        {"to:carol", {eyes}},
        {"to:bob", {eyes}},
        {"from:dawson to:frank", {memo}},
        {"to:erin from:dawson", {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.query);
        type(QString::fromUtf8(test.query));
        QStringList expected = test.rows;
        expected.sort();
        // Both lists are sorted, so the check ignores ranking and compares only which rows are
        // shown.
        EXPECT_EQ(shownNamesSorted(), expected);
        // The total equals the shown rows, so no match lies beyond the first page.
        EXPECT_EQ(model().totalResultCount(), expected.size());
        EXPECT_EQ(model().parseError(), std::nullopt);
    }
}

TEST_F(SearchViewModelMessageFilesTest, AnAIRequestForEmailKeepsToTheEmailGroupAndItsCorrespondents)
{
    model().setMode(SearchMode::ai);
    waitForSearch();
    struct Case {
        const char *request;
        QStringList rows;
    };
    // Only email rows come back. The plain note never does, though its text names the same people
    // and words. The memo matches "owl" through its decoded HTML body.
    const std::vector<Case> cases = {
        {"emails about unblinking",
         {QStringLiteral("Dawson's retired note"), QStringLiteral("eyes.eml"), QStringLiteral("reply.emlx")}},
        {"emails from dawson about the owl", {QStringLiteral("eyes.eml"), QStringLiteral("memo.olk15Message")}},
        {"messages to frank", {QStringLiteral("memo.olk15Message")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.request);
        model().setQuery(QString::fromUtf8(test.request));
        // The AI mode's wait is ended with fire(0.25) before the search is awaited.
        ASSERT_TRUE(m_wakes.fire(0.25));
        waitForSearch();
        QStringList expected = test.rows;
        expected.sort();
        EXPECT_EQ(shownNamesSorted(), expected);
        EXPECT_EQ(model().parseError(), std::nullopt);
    }
}

}
