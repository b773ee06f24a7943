/*
 * Exercises the mail side of SQLiteIndexStore: storing and listing accounts, filtered and
 * full-text mail search with counts, the recent list, reading one message or its text, and
 * removing every mail row. The fixture writes accounts through the writable store() and messages
 * through a MailRowWriter on the same database file. A read-only SQLiteIndexStore, opened on first
 * use, runs most of the queries under test. Tests damage rows through other() to show how reads
 * treat odd column types. Mail results carry the negated message row id, and mailMessage and
 * mailContent take that negated id back; storeCorpus must run before corpusID or minutesAsStored.
 */
#include "MailRowWriter.h"
#include "Model/MailAccount.h"
#include "Model/MailMessage.h"
#include "Model/MailSearchFilters.h"
#include "Model/SQLiteError.h"
#include "Model/SearchResult.h"
#include "Query/SearchQueryPlan.h"
#include "StoredDocumentFixture.h"

#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// 9 March 2024, 16:00 UTC; the messages arrive in the seconds after it.
constexpr double base = 1'710'000'000;

MailAccount account(const QString &id, const QString &address, const QString &name)
{
    return MailAccount{
        .id = id,
        .emailAddress = address,
        .displayName = name,
        .tenantId = QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47"),
        .lastSyncAt = base - 3600.5,
        .syncStatus = MailSyncStatus::paused,
        .errorMessage = std::nullopt,
        .deltaToken = QStringLiteral("https://graph.microsoft.com/v1.0/me/mailFolders/inbox/messages/delta?"
                                     "$deltatoken=Qx7"),
    };
}

// A message as the retired feature cached it; callers change what their case is about.
MailMessage message(const QString &accountId, const QString &subject, const QString &senderName,
                    const QString &senderAddress, const QString &folder, double receivedAt, const QString &body)
{
    // The counter lives for the whole test process and is never reset, so each message gets
    // distinct id, link and change key strings; no test may depend on its actual value.
    static int serial = 0;
    ++serial;
    MailMessage mail;
    mail.accountId = accountId;
    mail.graphMessageId = QStringLiteral("AAMkADk0ZjU3LTk%1=").arg(serial);
    mail.subject = subject;
    mail.senderAddress = senderAddress;
    mail.senderName = senderName;
    mail.recipientAddresses = QStringLiteral("lena@hofstaedter.example.de");
    // The preview is the first 40 characters of the body; result snippets are expected to equal
    // it.
    mail.bodyPreview = body.left(40);
    mail.bodyContent = body;
    // sentAt is 30 seconds before receivedAt, so a date case can tell which one is used: with the
    // window base+200 to base+400, filtering on sentAt would drop the notice (sent at base+170)
    // and keep the minutes (sent at base+370), the opposite of what the date case expects.
    mail.sentAt = receivedAt - 30;
    mail.receivedAt = receivedAt;
    mail.folderName = folder;
    // The folder id depends only on the name's length, so different folders may share an id; the
    // folder filters here match on the name.
    mail.folderId = QStringLiteral("AQMkADAwATM0MDAAMS1%1").arg(folder.size());
    mail.webLink = QStringLiteral("https://outlook.office365.com/owa/?ItemID=AAMk%1&exvsurl=1").arg(serial);
    mail.changeKey = QStringLiteral("CQAAABYAAAD%1").arg(serial);
    mail.lastIndexedAt = base + 5000;
    return mail;
}

MailSearchFilters folder(const QString &term)
{
    MailSearchFilters filters;
    filters.folderTerms = {term};
    return filters;
}

MailSearchFilters from(const QString &term)
{
    MailSearchFilters filters;
    filters.fromTerms = {term};
    return filters;
}

MailSearchFilters to(const QString &term)
{
    MailSearchFilters filters;
    filters.toTerms = {term};
    return filters;
}

MailSearchFilters subject(const QStringList &terms)
{
    MailSearchFilters filters;
    filters.subjectTerms = terms;
    return filters;
}

MailSearchFilters receivedBetween(double start, double end)
{
    MailSearchFilters filters;
    filters.dateFrom = start;
    filters.dateTo = end;
    return filters;
}

// Appends b's term lists to a's; b's dateFrom and dateTo are not carried over, so a date range is
// kept only when it is set in a.
MailSearchFilters both(MailSearchFilters a, const MailSearchFilters &b)
{
    a.folderTerms += b.folderTerms;
    a.fromTerms += b.fromTerms;
    a.toTerms += b.toTerms;
    a.subjectTerms += b.subjectTerms;
    return a;
}

// A mail result's fileName holds the subject, so this turns results into their subjects in result
// order.
QStringList subjects(const QList<SearchResult> &results)
{
    QStringList list;
    for (const SearchResult &result : results)
        list.append(result.fileName);
    return list;
}

const QString lena = QStringLiteral("acc-lena");
const QString soren = QStringLiteral("acc-soren");

// A write store with two accounts and their cached messages, and a read-only store that
// searches them, as the application runs the two.
class MailStoreTest : public StoredDocumentFixture {
protected:
    // Both accounts are stored before any test body runs, so every test starts with exactly two
    // account rows, as the account counts further down assume.
    MailStoreTest()
        : m_mail(databasePath())
    {
        store().upsertMailAccount(account(lena, QStringLiteral("lena@hofstaedter.example.de"),
                                          QStringLiteral("Lena Hofstädter")));
        store().upsertMailAccount(account(soren, QStringLiteral("søren@example.dk"), QStringLiteral("Søren Ødegård")));
    }

    // Created on the first call and reused afterwards; the second argument opens it read-only,
    // which AReadOnlyStoreWritesNoAccount relies on.
    SQLiteIndexStore &searcher()
    {
        if (!m_searcher)
            m_searcher = std::make_unique<SQLiteIndexStore>(databasePath(), true);
        return *m_searcher;
    }
    const MailRowWriter &mail() const { return m_mail; }

    // Eight messages in German, Danish, Greek and Japanese, received one after another.
    void storeCorpus()
    {
        MailMessage transfer = message(lena, QStringLiteral("Überweisung für März"), QStringLiteral("Jürgen Weiß"),
                                       QStringLiteral("j.weiss@bank.example.de"), QStringLiteral("Posteingang"),
                                       base + 100, QStringLiteral("Die Überweisung über 1.250 € ist eingegangen."));
        MailMessage notice = message(lena, QStringLiteral("Kündigung der Wohnung"),
                                     QStringLiteral("Hausverwaltung Nørby"), QStringLiteral("kontakt@norby.example.dk"),
                                     QStringLiteral("Wohnung"), base + 200,
                                     QStringLiteral("Hiermit kündigen wir die Wohnung in der Bahnhofstraße 4."));
        // A second recipient lets the recipient filter and the recipient phrase find this message
        // together with the meeting.
        notice.recipientAddresses = QStringLiteral("lena@hofstaedter.example.de; søren@example.dk");
        MailMessage meeting = message(soren, QStringLiteral("Re: Θέμα συνάντησης"),
                                      QStringLiteral("Νίκος Παπαδόπουλος"), QStringLiteral("nikos@example.gr"),
                                      QStringLiteral("Αρχείο"), base + 300,
                                      QStringLiteral("Η συνάντηση μεταφέρεται την Πέμπτη."));
        meeting.recipientAddresses = QStringLiteral("søren@example.dk");
        MailMessage minutes = message(lena, QStringLiteral("会議の議事録"), QStringLiteral("山田太郎"),
                                      QStringLiteral("taro@example.jp"), QStringLiteral("受信トレイ"), base + 400,
                                      QStringLiteral("議事録を添付します。"));
        // Attachment fields that differ from the defaults make the round trip through mailMessage
        // check them.
        minutes.hasAttachments = true;
        minutes.attachmentCount = 2;
        // The subject and folder hold % and _, so LIKE wildcards must be escaped: an unescaped
        // '%50%_%' would also match the folder "Werbung 5000 Rabatt" of the next message, since
        // "50" is followed by further characters.
        const MailMessage sale = message(soren, QStringLiteral("Rabatt 50%_ auf alles"), QStringLiteral("Angebote"),
                                         QStringLiteral("news@shop.example.de"), QStringLiteral("Werbung 50%_Rabatt"),
                                         base + 500, QStringLiteral("Nur heute: 50 % auf alles."));
        const MailMessage points = message(soren, QStringLiteral("Rabatt 5000 Punkte"), QStringLiteral("Punkte-Shop"),
                                           QStringLiteral("punkte@shop.example.de"),
                                           QStringLiteral("Werbung 5000 Rabatt"), base + 600,
                                           QStringLiteral("Sie haben 5000 Punkte gesammelt."));
        // One folder holds a backslash and the other does not, so a backslash treated as an escape
        // would make "Ablage\\2024" also match "Ablage2024".
        const MailMessage accounts = message(lena, QStringLiteral("Jahresabschluss"),
                                             QStringLiteral("Steuerbüro Åberg"),
                                             QStringLiteral("info@aberg.example.se"),
                                             QStringLiteral("Ablage\\2024"), base + 700,
                                             QStringLiteral("Der Jahresabschluss liegt bei."));
        const MailMessage draft = message(lena, QStringLiteral("Jahresabschluss Entwurf"),
                                          QStringLiteral("Steuerbüro Åberg"), QStringLiteral("info@aberg.example.se"),
                                          QStringLiteral("Ablage2024"), base + 800,
                                          QStringLiteral("Anbei der Entwurf zum Jahresabschluss."));
        // corpusID indexes follow this list: 0 transfer, 1 notice, 2 meeting, 3 minutes, 4 sale, 5
        // points, 6 accounts, 7 draft, received at base+100 through base+800 in that order.
        m_corpusIDs = m_mail.insertAll({transfer, notice, meeting, minutes, sale, points, accounts, draft});
        m_minutes = minutes;
    }
    qint64 corpusID(int index) const { return m_corpusIDs.at(index); }
    MailMessage minutesAsStored() const
    {
        MailMessage stored = m_minutes;
        // The expected message carries the positive row id, while search results report the same
        // row negated.
        stored.id = corpusID(3);
        return stored;
    }

    // Counts rows through the fixture's own connection, independent of both stores under test.
    qint64 rows(const char *table) const
    {
        return integer(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) + u';');
    }

private:
    MailRowWriter m_mail;
    std::unique_ptr<SQLiteIndexStore> m_searcher;
    QList<qint64> m_corpusIDs;
    MailMessage m_minutes;
};

TEST_F(MailStoreTest, NothingNarrowingTheSearchFindsNothingWithoutAStatement)
{
    storeCorpus();
    // Drops both mail tables, so any statement that touches them now fails.
    other().execute(QStringLiteral("DROP TABLE mail_content_fts; DROP TABLE mail_messages;"));

    // With no plan and empty filters, the store returns an empty list and a zero count without
    // querying, so the missing tables raise no error.
    EXPECT_TRUE(searcher().searchMail(std::nullopt, MailSearchFilters{}, 50).isEmpty());
    EXPECT_EQ(searcher().countMailSearchResults(std::nullopt, MailSearchFilters{}), 0);
    // The same calls with a filter do reach the database, which now lacks the table.
    MailSearchFilters filters;
    filters.folderTerms = {QStringLiteral("wohnung")};
    EXPECT_THROW(searcher().searchMail(std::nullopt, filters, 50), SQLiteError);
    EXPECT_THROW(searcher().countMailSearchResults(std::nullopt, filters), SQLiteError);
}

TEST_F(MailStoreTest, FiltersNarrowByFolderSenderRecipientSubjectAndDate)
{
    storeCorpus();
    struct Case {
        const char *name;
        MailSearchFilters filters;
        QStringList expected;
    };
    // Without a plan, matches come newest first: the sender-address case lists the points message
    // (base+600) before the sale (base+500), and the date window from base+200 to base+400 keeps
    // the notice and meeting but not the minutes received at base+400.
    const QList<Case> cases = {
        {"folder, ASCII case ignored", folder(QStringLiteral("POSTEINGANG")), {QStringLiteral("Überweisung für März")}},
        {"folder, % and _ literal", folder(QStringLiteral("50%_")), {QStringLiteral("Rabatt 50%_ auf alles")}},
        {"folder, backslash literal", folder(QStringLiteral("Ablage\\2024")), {QStringLiteral("Jahresabschluss")}},
        {"folder, Japanese", folder(QStringLiteral("受信")), {QStringLiteral("会議の議事録")}},
        {"sender name", from(QStringLiteral("weiß")), {QStringLiteral("Überweisung für März")}},
        // The term is lower-cased by Unicode's rules, so Ø meets the stored ø.
        {"sender name, term lower-cased", from(QStringLiteral("NØRBY")), {QStringLiteral("Kündigung der Wohnung")}},
        {"sender address",
         from(QStringLiteral("shop.example")),
         {QStringLiteral("Rabatt 5000 Punkte"), QStringLiteral("Rabatt 50%_ auf alles")}},
        {"recipient",
         to(QStringLiteral("SØREN@")),
         {QStringLiteral("Re: Θέμα συνάντησης"), QStringLiteral("Kündigung der Wohnung")}},
        {"subject keeps its capitals",
         subject({QStringLiteral("Überweisung")}),
         {QStringLiteral("Überweisung für März")}},
        {"subject, ASCII case ignored and escaped",
         subject({QStringLiteral("RABATT 50%_")}),
         {QStringLiteral("Rabatt 50%_ auf alles")}},
        {"every subject term",
         subject({QStringLiteral("Jahresabschluss"), QStringLiteral("Entwurf")}),
         {QStringLiteral("Jahresabschluss Entwurf")}},
        {"start inclusive, end exclusive",
         receivedBetween(base + 200, base + 400),
         {QStringLiteral("Re: Θέμα συνάντησης"), QStringLiteral("Kündigung der Wohnung")}},
        {"sender and subject together",
         both(from(QStringLiteral("shop.example")), subject({QStringLiteral("Punkte")})),
         {QStringLiteral("Rabatt 5000 Punkte")}},
        {"no match", folder(QStringLiteral("Papierkorb")), {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Checking the count against the expected size keeps countMailSearchResults filtering
        // exactly as searchMail does.
        EXPECT_EQ(subjects(searcher().searchMail(std::nullopt, testCase.filters, 50)), testCase.expected);
        EXPECT_EQ(searcher().countMailSearchResults(std::nullopt, testCase.filters), testCase.expected.size());
    }
}

TEST_F(MailStoreTest, PlansSearchTheMailTablesAndCombineWithFilters)
{
    storeCorpus();
    struct Case {
        const char *name;
        QString query;
        MailSearchFilters filters;
        QStringList expected;
    };
    // Traced: "NOT Jahresabschluss" with folder "ablage" is empty because both Ablage messages
    // hold the word, and "NOT Punkte" with the shop sender keeps only the sale.
    const QList<Case> cases = {
        {"a word", QStringLiteral("Überweisung"), {}, {QStringLiteral("Überweisung für März")}},
        {"a word without its diacritics", QStringLiteral("uberweisung"), {}, {QStringLiteral("Überweisung für März")}},
        {"a phrase in the sender", QStringLiteral("\"Jürgen Weiß\""), {}, {QStringLiteral("Überweisung für März")}},
        {"a phrase in the recipients", QStringLiteral("\"søren@example.dk\""), {},
         {QStringLiteral("Re: Θέμα συνάντησης"), QStringLiteral("Kündigung der Wohnung")}},
        {"Greek", QStringLiteral("συνάντηση"), {}, {QStringLiteral("Re: Θέμα συνάντησης")}},
        {"plan and folder", QStringLiteral("Wohnung"), folder(QStringLiteral("wohnung")),
         {QStringLiteral("Kündigung der Wohnung")}},
        {"plan and another folder", QStringLiteral("Wohnung"), folder(QStringLiteral("posteingang")), {}},
        {"NOT over every message", QStringLiteral("NOT Jahresabschluss"), folder(QStringLiteral("ablage")), {}},
        {"NOT and a sender", QStringLiteral("NOT Punkte"), from(QStringLiteral("shop.example")),
         {QStringLiteral("Rabatt 50%_ auf alles")}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const SearchQueryPlan plan = SearchQueryPlan::make(testCase.query);
        // Matches come in bm25 order here; which of them is the better one is not the point.
        QStringList found = subjects(searcher().searchMail(plan, testCase.filters, 50));
        // Both lists are sorted so the comparison ignores rank order.
        found.sort();
        QStringList expected = testCase.expected;
        expected.sort();
        EXPECT_EQ(found, expected);
        EXPECT_EQ(searcher().countMailSearchResults(plan, testCase.filters), testCase.expected.size());
    }
}

TEST_F(MailStoreTest, ResultsDescribeTheMessage)
{
    storeCorpus();
    const QList<SearchResult> results = searcher().searchMail(SearchQueryPlan::make(QStringLiteral("議事録")), {}, 10);
    ASSERT_EQ(results.size(), 1);
    const SearchResult &result = results.front();
    const MailMessage stored = minutesAsStored();
    // The negated row id marks the result as mail; path is the web link, size is zero, and
    // modifiedAt is the received time.
    EXPECT_EQ(result.id, -corpusID(3));
    EXPECT_EQ(result.path, stored.webLink);
    EXPECT_EQ(result.fileName, QStringLiteral("会議の議事録"));
    EXPECT_EQ(result.fileType, QStringLiteral("email"));
    EXPECT_EQ(result.size, 0);
    EXPECT_EQ(result.modifiedAt, base + 400);
    EXPECT_EQ(result.snippet, stored.bodyPreview);
    ASSERT_TRUE(result.rank.has_value());
    // bm25 scores are negative, and lower means a better match.
    EXPECT_LT(*result.rank, 0.0);
    EXPECT_EQ(result.matchReason, std::nullopt);
    EXPECT_TRUE(result.matchedTerms.isEmpty());
    EXPECT_EQ(result.sourceType, SearchSourceType::email);
    EXPECT_EQ(result.ocrMatchExpression, std::nullopt);
    // The negated result id reads the full message back, equal field for field to what was stored.
    EXPECT_EQ(searcher().mailMessage(result.id), stored);
}

TEST_F(MailStoreTest, RanksBetterMatchesFirstAndEqualRanksNewestFirst)
{
    storeCorpus();
    const QString invoice =
        QStringLiteral("Anbei die Rechnung für die Lieferung von Holz, Schrauben und Farbe nach Graz.");
    // No corpus message contains "Rechnung". The first new message holds it in its subject and
    // three times in its body, so it ranks first; the other two share one text, tie on rank, and
    // the newer one (base+40) comes before base+30.
    const QList<qint64> ids = mail().insertAll({
        message(lena, QStringLiteral("Rechnung"), QStringLiteral("Holzhandel Öztürk"),
                QStringLiteral("rechnung@holz.example.at"), QStringLiteral("Posteingang"), base - 500,
                QStringLiteral("Rechnung, Rechnung, Rechnung.")),
        message(lena, QStringLiteral("Lieferung"), QStringLiteral("Holzhandel Öztürk"),
                QStringLiteral("lieferung@holz.example.at"), QStringLiteral("Posteingang"), base + 30, invoice),
        message(lena, QStringLiteral("Lieferung"), QStringLiteral("Holzhandel Öztürk"),
                QStringLiteral("lieferung@holz.example.at"), QStringLiteral("Posteingang"), base + 40, invoice),
    });

    const QList<SearchResult> results =
        searcher().searchMail(SearchQueryPlan::make(QStringLiteral("Rechnung")), {}, 10);
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].id, -ids[0]);
    EXPECT_EQ(results[1].id, -ids[2]);
    EXPECT_EQ(results[2].id, -ids[1]);
    EXPECT_LT(*results[0].rank, *results[1].rank);
    EXPECT_EQ(*results[1].rank, *results[2].rank);
    EXPECT_LT(*results[2].rank, 0.0);
}

TEST_F(MailStoreTest, MessagesTheRankingExpressionMissesScoreZeroBehindEveryMatch)
{
    storeCorpus();
    // Every message but the notice belongs to the set; only the transfer holds the ranked
    // word.
    const SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("Überweisung OR NOT Kündigung"));
    ASSERT_TRUE(plan.rankingExpression.has_value());
    const QList<SearchResult> results = searcher().searchMail(plan, {}, 4);

    EXPECT_EQ(subjects(results),
              (QStringList{QStringLiteral("Überweisung für März"), QStringLiteral("Jahresabschluss Entwurf"),
                           QStringLiteral("Jahresabschluss"), QStringLiteral("Rabatt 5000 Punkte")}));
    EXPECT_LT(*results[0].rank, 0.0);
    for (qsizetype i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i].rank, 0.0);
}

TEST_F(MailStoreTest, RanksUpTo2000MatchesAndListsMoreNewestFirstUnranked)
{
    // The best match is the oldest message, so ranked and unranked lists start apart.
    QList<MailMessage> messages{message(lena, QStringLiteral("Rechnung"), QStringLiteral("Buchhaltung Ærø"),
                                        QStringLiteral("buchhaltung@aero.example.dk"), QStringLiteral("Rechnungen"),
                                        base - 10'000, QStringLiteral("Rechnung Rechnung Rechnung"))};
    // Together with the first message, this makes exactly 2000 matches, which are still ranked.
    for (int i = 1; i < 2000; ++i) {
        messages.append(message(lena, QStringLiteral("Lieferschein %1").arg(i), QStringLiteral("Lager Süd"),
                                QStringLiteral("lager@sued.example.de"), QStringLiteral("Rechnungen"), base + i,
                                QStringLiteral("Rechnung Nr. %1 für die Lieferung von Holz und Schrauben nach Linz.")
                                    .arg(i)));
    }
    const QList<qint64> ids = mail().insertAll(messages);
    const SearchQueryPlan plan = SearchQueryPlan::make(QStringLiteral("Rechnung"));

    const QList<SearchResult> ranked = searcher().searchMail(plan, {}, 3);
    ASSERT_EQ(ranked.size(), 3);
    EXPECT_EQ(ranked[0].id, -ids[0]);
    for (const SearchResult &result : ranked)
        EXPECT_TRUE(result.rank.has_value());

    // The 2001st match switches the search to unranked, newest-first order, so the old best match
    // no longer leads.
    const qint64 newest = mail().insert(message(lena, QStringLiteral("Lieferschein 2000"), QStringLiteral("Lager Süd"),
                                                QStringLiteral("lager@sued.example.de"), QStringLiteral("Rechnungen"),
                                                base + 2000, QStringLiteral("Rechnung Nr. 2000 für Holz.")));
    EXPECT_EQ(searcher().countMailSearchResults(plan, {}), 2001);
    const QList<SearchResult> unranked = searcher().searchMail(plan, {}, 3);
    ASSERT_EQ(unranked.size(), 3);
    EXPECT_EQ(unranked[0].id, -newest);
    EXPECT_EQ(unranked[1].id, -ids[1999]);
    EXPECT_EQ(unranked[2].id, -ids[1998]);
    for (const SearchResult &result : unranked)
        EXPECT_FALSE(result.rank.has_value());
    // A negative limit yields no results.
    EXPECT_TRUE(searcher().searchMail(plan, {}, -1).isEmpty());
}

TEST_F(MailStoreTest, RecentMessagesComeNewestFirstAndSkipMalformedRows)
{
    storeCorpus();
    // A subject of only whitespace, including a no-break space, shows as "(No subject)".
    MailMessage blank = message(soren, QStringLiteral(" \t\n\u00A0"), QStringLiteral("Ødegård"),
                                QStringLiteral("odegard@example.dk"), QStringLiteral("Entwürfe"), base + 900,
                                QStringLiteral("Hej!"));
    // Without a web link, the result path falls back to a mail URL built from the positive row id.
    blank.webLink.clear();
    blank.bodyPreview = QStringLiteral("  Hej! Vi ses på fredag …  ");
    const qint64 blankID = mail().insert(blank);
    // A text received_at makes the draft's row malformed.
    other().execute(QStringLiteral("UPDATE mail_messages SET received_at = 'i går' WHERE id = %1;").arg(corpusID(7)));
    // Negated, an id that is not positive would pass for a file result; no message has one.
    other().execute(QStringLiteral(
        "INSERT INTO mail_messages (id, account_id, graph_message_id, sent_at, received_at, folder_name, folder_id, "
        "last_indexed_at) VALUES (-4, 'acc-soren', 'AAMk-negative', 1, 1710000050, 'Inbox', 'f', 3);"));

    // The damaged row is among the three newest and counts towards the limit.
    const QList<SearchResult> recent = searcher().recentMailMessages(3);
    EXPECT_EQ(subjects(recent), (QStringList{QStringLiteral("(No subject)"), QStringLiteral("Jahresabschluss")}));
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent[0].path, QStringLiteral("mail://message/%1").arg(blankID));
    // The snippet keeps the preview untrimmed.
    EXPECT_EQ(recent[0].snippet, blank.bodyPreview);
    EXPECT_EQ(recent[0].rank, std::nullopt);

    // Nine stored corpus rows, minus the damaged draft, give 8; the negative-id row is not listed
    // either.
    EXPECT_EQ(searcher().recentMailMessages(100).size(), 8);
    EXPECT_TRUE(searcher().recentMailMessages(-5).isEmpty());
}

TEST_F(MailStoreTest, ReadsOneMessageOnlyForAMailResultThatStillExists)
{
    storeCorpus();
    // Only a negated id reads a message: the positive id, zero, and the minimum value (whose
    // negation does not fit in qint64) all return nothing, as does a negated id with no row.
    EXPECT_EQ(searcher().mailMessage(-corpusID(3)), minutesAsStored());
    EXPECT_EQ(searcher().mailMessage(corpusID(3)), std::nullopt);
    EXPECT_EQ(searcher().mailMessage(0), std::nullopt);
    EXPECT_EQ(searcher().mailMessage(std::numeric_limits<qint64>::min()), std::nullopt);
    EXPECT_EQ(searcher().mailMessage(-9999), std::nullopt);
    EXPECT_EQ(searcher().mailContent(-9999), std::nullopt);
    EXPECT_EQ(searcher().mailContent(corpusID(3)), std::nullopt);
}

TEST_F(MailStoreTest, OddColumnValuesReadLeniently)
{
    MailMessage withoutText = message(lena, QStringLiteral("Nur Vorschau"), QStringLiteral("Zoë"),
                                      QStringLiteral("zoe@example.fr"), QStringLiteral("Posteingang"), base,
                                      QStringLiteral("Ce texte n’a jamais été indexé."));
    // Stored with false, the message gets no full-text row; the body then reads back empty while
    // the preview, kept in the message row, survives.
    const qint64 id = mail().insert(withoutText, false);
    // A blob subject reads as empty, the non-zero 7 reads as true, and the text count reads as 0,
    // with no error.
    other().execute(QStringLiteral("UPDATE mail_messages SET subject = X'414243', has_attachments = 7, "
                                   "attachment_count = 'viele' WHERE id = %1;")
                        .arg(id));

    const std::optional<MailMessage> read = searcher().mailMessage(-id);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->subject, QString());
    EXPECT_TRUE(read->hasAttachments);
    EXPECT_EQ(read->attachmentCount, 0);
    EXPECT_EQ(read->bodyContent, QString());
    EXPECT_EQ(read->bodyPreview, withoutText.bodyPreview);
}

TEST_F(MailStoreTest, AMessageRowWithoutItsKeysOrDatesIsCorrupt)
{
    // A blob or text value in a key or date column makes both mailMessage and mailContent throw;
    // each pass damages a freshly inserted message.
    const char *damages[] = {
        "account_id = X'61'", "graph_message_id = X'35'", "sent_at = 'unbekannt'", "received_at = X'00'",
        "last_indexed_at = 'nie'",
    };
    for (const char *damage : damages) {
        SCOPED_TRACE(damage);
        const qint64 id = mail().insert(message(lena, QStringLiteral("Grüße aus Köln"), QStringLiteral("Björn"),
                                                QStringLiteral("bjorn@example.de"), QStringLiteral("Posteingang"),
                                                base, QStringLiteral("Viele Grüße")));
        other().execute(
            QStringLiteral("UPDATE mail_messages SET %1 WHERE id = %2;").arg(QLatin1String(damage)).arg(id));
        try {
            searcher().mailMessage(-id);
            ADD_FAILURE() << "no error";
        } catch (const SQLiteError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Corrupt mail message row"));
        }
        EXPECT_THROW(searcher().mailContent(-id), SQLiteError);
    }
}

TEST_F(MailStoreTest, ContentShowsTheMessageAsText)
{
    storeCorpus();
    // The guard restores the default locale on every exit, including an early ASSERT return.
    const auto restoreLocale = qScopeGuard([previous = QLocale()] { QLocale::setDefault(previous); });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<QString> content = searcher().mailContent(-corpusID(0));

    ASSERT_TRUE(content.has_value());
    // The text has seven lines: sender, recipients, subject, date, folder, a blank line, then the
    // body.
    const QStringList lines = content->split(u'\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("From: Jürgen Weiß <j.weiss@bank.example.de>"));
    EXPECT_EQ(lines[1], QStringLiteral("To: lena@hofstaedter.example.de"));
    EXPECT_EQ(lines[2], QStringLiteral("Subject: Überweisung für März"));
    // The wall-clock time depends on the machine's zone; the German medium date does not
    // move by more than a day.
    const QRegularExpression germanDate(QStringLiteral("^Date: (09|10)\\.03\\.2024, \\d\\d:\\d\\d$"));
    EXPECT_TRUE(germanDate.match(lines[3]).hasMatch()) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("Folder: Posteingang"));
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(lines[6], QStringLiteral("Die Überweisung über 1.250 € ist eingegangen."));
}

TEST_F(MailStoreTest, CountsEveryCachedMessage)
{
    // The count is zero before the corpus is stored; afterwards, both the writable and the
    // read-only store see all 8 rows.
    EXPECT_EQ(store().mailMessageCount(), 0);
    storeCorpus();
    EXPECT_EQ(store().mailMessageCount(), 8);
    EXPECT_EQ(searcher().mailMessageCount(), 8);
}

TEST_F(MailStoreTest, AccountsRoundTripInAddressOrderIgnoringCase)
{
    // The capital Z tests the case-ignoring order; its cleared optional fields test that absent
    // values round-trip.
    MailAccount zoe =
        account(QStringLiteral("acc-zoe"), QStringLiteral("Zoë@example.fr"), QStringLiteral("Zoë Laurent"));
    zoe.lastSyncAt.reset();
    zoe.syncStatus = MailSyncStatus::error;
    zoe.errorMessage = QStringLiteral("Die Anmeldung ist abgelaufen.");
    zoe.deltaToken.reset();
    const MailAccount anna =
        account(QStringLiteral("acc-anna"), QStringLiteral("anna@example.at"), QStringLiteral("Anna Öberg"));
    store().upsertMailAccount(zoe);
    store().upsertMailAccount(anna);

    const QList<MailAccount> accounts = searcher().fetchMailAccounts();
    ASSERT_EQ(accounts.size(), 4);
    EXPECT_EQ(accounts[0], anna);
    EXPECT_EQ(accounts[1].id, lena);
    EXPECT_EQ(accounts[2].id, soren);
    // Sorted by address ignoring case: anna, then the two fixture accounts, then Zoë, whose
    // capital Z would sort before lowercase letters in a case-sensitive order.
    EXPECT_EQ(accounts[3], zoe);

    // A second write replaces every field, clearing what the account no longer has.
    MailAccount renamed = anna;
    renamed.emailAddress = QStringLiteral("Ållan@example.se");
    renamed.displayName = QStringLiteral("Anna Ållan");
    renamed.lastSyncAt = base;
    renamed.syncStatus = MailSyncStatus::syncing;
    renamed.deltaToken.reset();
    store().upsertMailAccount(renamed);
    const QList<MailAccount> after = store().fetchMailAccounts();
    ASSERT_EQ(after.size(), 4);
    // "Ållan" now sorts last, since Å comes after every ASCII letter even when ASCII case is
    // ignored.
    EXPECT_EQ(after[3], renamed);
}

TEST_F(MailStoreTest, OddOptionalAccountColumnsReadAsAbsent)
{
    // A text time, a blob message and NULL each read as absent, while an integer time reads back
    // as the double base.
    other().execute(QStringLiteral("UPDATE mail_accounts SET last_sync_at = 'gestern', error_message = X'00', "
                                   "delta_token = NULL WHERE id = 'acc-lena';"
                                   "UPDATE mail_accounts SET last_sync_at = 1710000000 WHERE id = 'acc-soren';"));
    const QList<MailAccount> accounts = store().fetchMailAccounts();
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0].lastSyncAt, std::nullopt);
    EXPECT_EQ(accounts[0].errorMessage, std::nullopt);
    EXPECT_EQ(accounts[0].deltaToken, std::nullopt);
    EXPECT_EQ(accounts[1].lastSyncAt, base);
}

TEST_F(MailStoreTest, AnAccountRowThatDoesNotFitFailsTheListAndTheRemoval)
{
    storeCorpus();
    // Unknown status strings, including a capitalised known one, and blob values in required
    // columns each make the whole list fail.
    const char *damages[] = {"sync_status = 'failed'", "sync_status = 'Active'", "email_address = X'40'",
                             "id = X'01'", "display_name = X'4c'", "tenant_id = X'74'"};
    for (const char *damage : damages) {
        SCOPED_TRACE(damage);
        // Values are given in table column order: id, address, name, tenant, last sync, status,
        // error, delta token.
        other().execute(QStringLiteral("INSERT INTO mail_accounts VALUES ('acc-astrid', 'astrid@example.no', "
                                       "'Astrid Ødegaard', 'tenant', NULL, 'active', NULL, NULL);"
                                       "UPDATE mail_accounts SET %1 WHERE id = 'acc-astrid';")
                            .arg(QLatin1String(damage)));
        try {
            store().fetchMailAccounts();
            ADD_FAILURE() << "no error";
        } catch (const SQLiteError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Corrupt mail account row"));
        }
        // Removal fails on the same row and leaves every table as it was: three accounts, eight
        // messages, eight full-text rows.
        EXPECT_THROW(store().removeRetiredMail(), SQLiteError);
        EXPECT_EQ(rows("mail_accounts"), 3);
        EXPECT_EQ(rows("mail_messages"), 8);
        EXPECT_EQ(rows("mail_content_fts"), 8);
        // Removing the extra account keeps each pass starting from the two fixture accounts.
        other().execute(QStringLiteral("DELETE FROM mail_accounts WHERE id NOT IN ('acc-lena', 'acc-soren');"));
    }
}

TEST_F(MailStoreTest, RemovingRetiredMailEmptiesTheMailTablesAndLeavesDocuments)
{
    storeCorpus();
    // One document with its full-text row must survive the mail removal.
    stored(documentNamed(QStringLiteral("Mietvertrag Bahnhofstraße.pdf")), QStringLiteral("Mietvertrag"));
    // Rows the retired feature could leave behind while foreign keys were off: a message
    // whose account is gone, and a full-text row without a message.
    other().execute(QStringLiteral(
        "INSERT INTO mail_messages (account_id, graph_message_id, sent_at, received_at, folder_name, folder_id, "
        "last_indexed_at) VALUES ('acc-gone', 'AAMk-gone', 1, 2, 'Inbox', 'f', 3);"
        "INSERT INTO mail_content_fts (rowid, subject, sender, body, recipients) "
        "VALUES (last_insert_rowid(), 'verwaist', '', '', '');"
        "INSERT INTO mail_content_fts (rowid, subject, sender, body, recipients) "
        "VALUES (424242, 'lose', '', '', '');"));
    // Removal must raise the search content version.
    const qint64 versionBefore = integer(QStringLiteral("SELECT version FROM search_content_version;"));

    store().removeRetiredMail();

    EXPECT_EQ(rows("mail_accounts"), 0);
    EXPECT_EQ(rows("mail_messages"), 0);
    EXPECT_EQ(rows("mail_content_fts"), 0);
    EXPECT_EQ(rows("documents"), 1);
    EXPECT_EQ(rows("document_content_fts"), 1);
    EXPECT_GT(integer(QStringLiteral("SELECT version FROM search_content_version;")), versionBefore);
    EXPECT_EQ(searcher().mailMessageCount(), 0);
    EXPECT_TRUE(searcher().fetchMailAccounts().isEmpty());
}

TEST_F(MailStoreTest, AReadOnlyStoreWritesNoAccount)
{
    // The read-only store rejects both writes, and the account count stays at the fixture's two.
    EXPECT_THROW(searcher().upsertMailAccount(account(QStringLiteral("acc-neu"), QStringLiteral("neu@example.de"),
                                                      QStringLiteral("Neu"))),
                 SQLiteError);
    EXPECT_THROW(searcher().removeRetiredMail(), SQLiteError);
    EXPECT_EQ(rows("mail_accounts"), 2);
}

}
