#include "FtsTestDatabase.h"
#include "Query/MessageFileHeader.h"
#include "Query/MessageHeaderCache.h"
#include "Query/MessageHeaderSearch.h"
#include "ReferenceMessageHeader.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <random>

#include <malloc.h>

namespace {

// What a header reading gives, as texts, for comparing two readings.
struct ReadHeader {
    std::optional<QString> sender;
    QStringList recipients;

    bool operator==(const ReadHeader &) const = default;
};

ReadHeader readHeader(const MessageFileHeader &header)
{
    ReadHeader read;
    if (!header.sender.isNull())
        read.sender = header.sender.toString();
    for (const QStringView recipient : header.recipients)
        read.recipients.append(recipient.toString());
    return read;
}

std::ostream &operator<<(std::ostream &out, const ReadHeader &header)
{
    return out << "sender " << (header.sender ? header.sender->toStdString() : "(none)") << ", recipients ["
               << header.recipients.join(QStringLiteral(" | ")).toStdString() << "]";
}

QString body(int characters)
{
    QString text;
    while (text.size() < characters)
        text += QStringLiteral("The owls met again on Tuesday and nobody wrote anything down. ");
    return text;
}

// Message texts as the extractors store them and as they go wrong: each with whether a
// head of its first 400 bytes already tells its header, as it should for a usual one.
struct StoredText {
    QString text;
    bool toldByAShortHead;
};

std::vector<StoredText> storedTexts()
{
    const QString body = ::body(3000);
    const QString quoted = QStringLiteral(" -----Original Message----- From: Erin Marsh <erin@example.com> "
                                          "Sent: Monday To: Jane Dawson Cc: Dan Subject: Owls Date: Mon ");
    return {
        {QStringLiteral("Subject: Eyes From: Jane Dawson <jane@example.com> To: Bob <bob@example.com>, "
                        "carol@example.com Cc: \"Marsh, Dan\" <dan@example.com> Date: Mon, 1 Jan 2024 09:00:00 "
                        "+0000 ")
             + body + quoted + body,
         true},
        // Folded case, diacritics and typographic apostrophes in the values.
        {QStringLiteral("Subject: Grüße From: ZOË MÜLLER <zoe@beispiel.de> To: Søren O’Brien <soren@example.dk> "
                        "Date: Tue, 2 Jan 2024 ")
             + body,
         true},
        // Without a date the list's end is the body's start: the quoted header is body.
        {QStringLiteral("From: alice@example.com (Alice) To: Bob <bob@example.com> Thanks.") + quoted + body, true},
        // Outlook's database gives names alone: only a later label ends them.
        {QStringLiteral("Subject: Figures From: Jane Dawson To: Bob Smith; Carol Jones Date: 3 Jan 2024 Owls ")
             + body,
         true},
        {QStringLiteral("Subject: Figures From: Jane Dawson ") + body + QStringLiteral(" To: Bob Smith"), false},
        {QStringLiteral("Subject: Figures From: Jane Dawson ") + body, false},
        // A subject that holds a label hides what follows it.
        {QStringLiteral("Subject: Save the Date: June From: Jane <jane@example.com> To: bob@example.com ") + body,
         true},
        {QStringLiteral("Subject: Minutes ") + body + QStringLiteral(" From: Jane <jane@example.com> Date: x"),
         false},
        // The lines as a message without its blank line, or with CRLF, left them.
        {QStringLiteral("Subject: Lunch\r\nFrom: Jane <jane@example.com>\r\nTo: bob@example.com\r\nDate: Wed\r\n\r\n")
             + body,
         false},
        {QStringLiteral("From: Jane <jane@example.com>\nTo: Bob <bob@example.com>\nWhere are the owls?\n") + body,
         true},
        {QStringLiteral("Subject: From: To: bob@example.com Date: x ") + body, true},
        {QStringLiteral("From: \"a@example.com\" <a@example.com> Reply-To: b@example.com Bcc: Dawson "
                        "To: c@example.com ")
             + body,
         true},
        // Lists that run into the body: an open angle bracket, a quote, a comment.
        {QStringLiteral("From: Jane <jane@example.com To: bob@example.com Date: x ") + body, true},
        {QStringLiteral("From: \"Jane <jane@example.com> To: bob@example.com ") + body, true},
        {QStringLiteral("From: jane@example.com (Jane ") + body, false},
        {QStringLiteral("To: 😀 Party <party@example.com>, 李雷 <lei@example.cn> Date: ") + body, true},
        // A header longer than any first read.
        {QStringLiteral("Subject: All hands From: Jane <jane@example.com> To: ")
             + QStringList(400, QStringLiteral("Colleague Number <colleague@example.com>")).join(u", ")
             + QStringLiteral(" Date: Thu ") + body,
         false},
        {QStringLiteral("Notes From: Dawson <dawson@example.com> To: Bob <bob@example.com> ") + body, true},
        {QStringLiteral("From: Jane <jane@example.com>"), true},
        {QStringLiteral("From: "), true},
        {QString(), true},
    };
}

// Texts made of the pieces headers and bodies are made of, in any order: labels where they
// belong and where they do not, names, addresses, comments, quotes and separators, with
// characters of several lengths in UTF-8 and UTF-16.
QString madeUpText(std::mt19937 &random)
{
    static const char *const pieces[] = {
        "Subject: ", "From: ", "To: ", "Cc: ", "Date: ", "Reply-To: ", "From:", "To:", " ", " ", " ", ", ", "; ",
        ",", "Jane", "Dawson", "Zoë", "MÜLLER", "O’Brien", "李雷", "😀", "\"Marsh, Dan\"", "\"open",
        "<jane@example.com>", "<open", ">", "bob@example.com", "a@b", "@", "(comment)", "(open", "(nested (comment))",
        "\\", "\r\n", "\n", "-----Original Message-----", "wrote", "owls", "Mon, 1 Jan 2024",
    };
    // Most begin with a label, as the extractors write them.
    QString text = random() % 5 == 0 ? QString() : QString::fromUtf8(pieces[random() % 4]);
    const int count = 1 + int(random() % 40);
    for (int piece = 0; piece < count; ++piece)
        text += QString::fromUtf8(pieces[random() % std::size(pieces)]);
    return text;
}

// Every head of the text, cut at any byte (within a character too), tells either nothing
// or the whole text's header: every cut of its first 1,500 bytes, and some beyond.
void expectEveryHeadAgrees(const QString &text, const ReadHeader &whole)
{
    const QByteArray bytes = text.toUtf8();
    for (qsizetype length = 0; length <= bytes.size(); length += length < 1500 ? 1 : 61) {
        const QString head = QString::fromUtf8(bytes.first(length));
        if (const std::optional<MessageFileHeader> header = MessageFileHeader::ofHead(head)) {
            ASSERT_EQ(readHeader(*header), whole) << "a head of " << length << " bytes";
        }
    }
}

TEST(MessageHeaderReading, AHeadTellsTheHeaderOfTheWholeTextOrAsksForMore)
{
    for (const StoredText &stored : storedTexts()) {
        SCOPED_TRACE(stored.text.left(120).toStdString());
        const ReadHeader whole = readHeader(ReferenceMessageHeader::of(stored.text));
        EXPECT_EQ(readHeader(MessageFileHeader::of(stored.text)), whole);
        expectEveryHeadAgrees(stored.text, whole);
        const QByteArray bytes = stored.text.toUtf8();
        if (stored.toldByAShortHead && bytes.size() > 400) {
            EXPECT_TRUE(MessageFileHeader::ofHead(QString::fromUtf8(bytes.first(400))));
        }
    }
}

TEST(MessageHeaderReading, MadeUpTextsReadAsTheReferenceReadsThem)
{
    std::mt19937 random(47);
    for (int round = 0; round < 3000; ++round) {
        const QString text = madeUpText(random);
        SCOPED_TRACE(text.toStdString());
        const ReadHeader whole = readHeader(ReferenceMessageHeader::of(text));
        ASSERT_EQ(readHeader(MessageFileHeader::of(text)), whole);
        expectEveryHeadAgrees(text, whole);
    }
}

MessageHeaderCache::Correspondents sentBy(const char *sender)
{
    MessageHeaderCache::Correspondents correspondents;
    correspondents.values = sender;
    correspondents.senderEnd = qint32(correspondents.values.size());
    return correspondents;
}

QList<qint64> idsOf(const std::vector<MessageHeaderCache::File> &files)
{
    QList<qint64> ids;
    for (const MessageHeaderCache::File &file : files)
        ids.append(file.id);
    return ids;
}

TEST(MessageHeaderCache, AFileKeepsWhatWasReadOfItOnlyAtItsRevisionAndOnlyWhileItIsIndexed)
{
    MessageHeaderCache cache;
    QList<qint64> read;
    const auto reader = [&](qint64 id, const char *sender) {
        return [&read, id, sender] {
            read.append(id);
            return sentBy(sender);
        };
    };
    {
        MessageHeaderCache::Refresh refresh(cache);
        refresh.add(1, 10.5, reader(1, "jane"));
        refresh.add(2, 10.5, reader(2, "erin"));
        refresh.add(3, std::nullopt, reader(3, "bob"));
        refresh.add(5, 10.5, reader(5, "lei"));
        refresh.finish(7);
    }
    EXPECT_EQ(read, (QList<qint64> {1, 2, 3, 5}));
    ASSERT_NE(cache.filesAt(7), nullptr);
    EXPECT_EQ(cache.filesAt(8), nullptr);
    EXPECT_EQ(cache.filesAt(std::nullopt), nullptr);

    // At the next version the second is indexed again, the fourth is new and the fifth is
    // there no more; a row whose revision is no number is read again.
    read.clear();
    MessageHeaderCache::Refresh refresh(cache);
    refresh.add(1, 10.5, reader(1, "jane"));
    refresh.add(2, 11.25, reader(2, "dan"));
    refresh.add(3, std::nullopt, reader(3, "bob"));
    refresh.add(4, 10.5, reader(4, "zoe"));
    // Until the refresh finishes, the files are those of the version before.
    EXPECT_EQ(idsOf(*cache.filesAt(7)), (QList<qint64> {1, 2, 3, 5}));
    const std::vector<MessageHeaderCache::File> &files = refresh.finish(8);
    EXPECT_EQ(read, (QList<qint64> {2, 3, 4}));
    EXPECT_EQ(idsOf(files), (QList<qint64> {1, 2, 3, 4}));
    EXPECT_EQ(cache.filesAt(7), nullptr);
    ASSERT_TRUE(files[0].correspondents && files[1].correspondents);
    EXPECT_TRUE(files[0].correspondents->senderHolds("jan"));
    EXPECT_TRUE(files[1].correspondents->senderHolds("dan"));
    EXPECT_FALSE(files[1].correspondents->senderHolds("erin"));
}

TEST(MessageHeaderCache, FilesReadOnOtherConnectionsAreKeptAtTheirRevisions)
{
    MessageHeaderCache cache;
    ASSERT_TRUE(cache.isNew());
    std::vector<MessageHeaderCache::File> read {{1, 10.5, sentBy("jane")}, {2, 10.5, sentBy("erin")}};
    cache.take(read);
    EXPECT_FALSE(cache.isNew());
    // They stand for no version: the next search reads the rows, and only the changed text.
    EXPECT_EQ(cache.filesAt(1), nullptr);
    cache.take({{3, 10.5, sentBy("bob")}});
    QList<qint64> reads;
    MessageHeaderCache::Refresh refresh(cache);
    for (const auto &[id, revision] : {std::pair<qint64, double>(1, 10.5), {2, 12}, {3, 10.5}}) {
        refresh.add(id, revision, [&, id = id] {
            reads.append(id);
            return sentBy("dan");
        });
    }
    const std::vector<MessageHeaderCache::File> &files = refresh.finish(1);
    EXPECT_EQ(reads, (QList<qint64> {2, 3}));
    EXPECT_TRUE(files[0].correspondents->senderHolds("jane"));
    EXPECT_TRUE(files[1].correspondents->senderHolds("dan"));
}

TEST(MessageHeaderCache, KeepsTheFilesTextsWithinItsBudget)
{
    // The places of five files in the list and the texts of three.
    const qsizetype budget = 5 * MessageHeaderCache::fileCost + 3 * sentBy("0123456789").cost();
    MessageHeaderCache cache(budget);
    int reads = 0;
    const auto read = [&] {
        ++reads;
        return sentBy("0123456789");
    };
    for (const qint64 version : {1, 2}) {
        reads = 0;
        MessageHeaderCache::Refresh refresh(cache);
        for (qint64 id = 1; id <= 5; ++id) {
            // The search reads what the refresh gives it no reading of.
            if (!refresh.add(id, 1, read))
                read();
        }
        const std::vector<MessageHeaderCache::File> &files = refresh.finish(version);
        ASSERT_EQ(files.size(), 5);
        // The first three keep theirs; the others are read when asked for, not kept.
        EXPECT_TRUE(files[2].correspondents.has_value());
        EXPECT_FALSE(files[3].correspondents.has_value());
        EXPECT_FALSE(files[4].correspondents.has_value());
        EXPECT_LE(cache.cost(), budget);
        // Each text not kept is read once.
        EXPECT_EQ(reads, version == 1 ? 5 : 2);
    }
}

// A thousand files of mixed sizes past a small budget, through versions at which some are
// indexed again: each refresh reads each text not kept at its revision once, for the cache
// or for the search, and never one the cache throws away for the search to read again.
TEST(MessageHeaderCache, PastItsBudgetARefreshReadsEachTextItDoesNotKeepOnce)
{
    constexpr int fileCount = 1000;
    std::mt19937 random(903);
    // Most headers short, one in ten with a long list of recipients.
    const auto mixedSize = [&] { return random() % 10 == 0 ? 1000 + int(random() % 9000) : 10 + int(random() % 90); };
    struct Indexed {
        double revision;
        int size;
    };
    std::vector<Indexed> indexed(fileCount);
    for (Indexed &file : indexed)
        file = {1, mixedSize()};
    const qsizetype budget = fileCount * MessageHeaderCache::fileCost + 32 * 1024;
    MessageHeaderCache cache(budget);
    for (qint64 version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        for (std::size_t file = 0; version >= 3 && file < indexed.size(); file += 7)
            indexed[file] = {double(version), mixedSize()};
        int keptAtTheirRevisions = 0;
        if (const std::vector<MessageHeaderCache::File> *known = cache.filesAt(version - 1)) {
            for (std::size_t file = 0; file < known->size(); ++file) {
                const MessageHeaderCache::File &knownFile = (*known)[file];
                keptAtTheirRevisions += knownFile.correspondents && knownFile.revision == indexed[file].revision;
            }
        }
        int reads = 0;
        MessageHeaderCache::Refresh refresh(cache);
        for (std::size_t file = 0; file < indexed.size(); ++file) {
            const auto read = [&, file] {
                ++reads;
                MessageHeaderCache::Correspondents correspondents;
                correspondents.values = QByteArray(indexed[file].size, 'a');
                correspondents.senderEnd = qint32(correspondents.values.size());
                return correspondents;
            };
            // The search reads what the refresh gives it no reading of.
            if (!refresh.add(qint64(file) + 1, indexed[file].revision, read))
                read();
        }
        refresh.finish(version);
        EXPECT_EQ(reads, fileCount - keptAtTheirRevisions);
        // Filled up to the text that did not fit, the longest of which takes some 10 kB.
        EXPECT_LE(cache.cost(), budget);
        EXPECT_GT(cache.cost(), budget - 11 * 1024);
    }
}

// A real database with the index's tables, its message files written as indexing writes
// them, and the from: and to: function registered on its connection.
class MessageHeaderSearchTest : public ::testing::Test {
protected:
    MessageHeaderSearchTest()
    {
        MessageHeaderSearch::registerOn(m_database.connection());
        m_database.execute(QStringLiteral("CREATE TABLE search_content_version(version INTEGER NOT NULL); "
                                          "INSERT INTO search_content_version VALUES (0)"));
    }

    // What the store does with every write of a document row or its text.
    void moveVersion()
    {
        m_database.execute(QStringLiteral("UPDATE search_content_version SET version = version + 1"));
    }

    // Indexes the message again with another text, at a later revision.
    void change(qint64 id, const QString &text, double revision)
    {
        m_texts[id] = text;
        m_database.execute(QStringLiteral("UPDATE document_content_fts SET content = '%1' WHERE rowid = %2; "
                                          "UPDATE documents SET last_indexed_at = %3 WHERE id = %2")
                               .arg(QString(text).replace(u'\'', QStringLiteral("''")))
                               .arg(id)
                               .arg(revision));
    }

    qint64 addMessage(const QString &text, const QString &type = QStringLiteral("eml"),
                      const QString &status = QStringLiteral("indexed"))
    {
        const qint64 id = m_database.addDocument(text, QStringLiteral("message.") + type, status);
        m_database.execute(QStringLiteral("UPDATE documents SET file_type = '%1', last_indexed_at = 1000 WHERE id = %2")
                               .arg(type.toUpper())
                               .arg(id));
        m_texts.insert(id, text);
        return id;
    }

    // What the reference answers over every text this fixture wrote.
    QList<qint64> expected(bool sender, const QString &term) const
    {
        QList<qint64> ids;
        for (auto text = m_texts.cbegin(); text != m_texts.cend(); ++text) {
            if (ReferenceMessageHeader::holds(*text, sender, term))
                ids.append(text.key());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QList<qint64> searched(bool sender, const QString &term) const
    {
        return m_database.ids(MessageHeaderSearch::setQuery(std::nullopt, sender ? QStringList {term} : QStringList {},
                                                            sender ? QStringList {} : QStringList {term}));
    }

    // The pages of the database file the connection asked for since the last call.
    qint64 pagesRead() const
    {
        int hits = 0;
        int misses = 0;
        int highest = 0;
        sqlite3_db_status(m_database.connection(), SQLITE_DBSTATUS_CACHE_HIT, &hits, &highest, 1);
        sqlite3_db_status(m_database.connection(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
        return qint64(hits) + misses;
    }

    FtsTestDatabase m_database;
    QMap<qint64, QString> m_texts;
};

TEST_F(MessageHeaderSearchTest, FromAndToAnswerAsTheReferenceOverEveryTextAndEveryRevision)
{
    std::mt19937 random(2024);
    m_database.execute(QStringLiteral("BEGIN"));
    for (const StoredText &stored : storedTexts())
        addMessage(stored.text);
    for (int message = 0; message < 1500; ++message)
        addMessage(madeUpText(random), message % 3 == 0 ? QStringLiteral("emlx") : QStringLiteral("eml"));
    // Neither a text file nor a message that failed is a message file's header.
    const qint64 text = m_database.addDocument(QStringLiteral("From: Jane <jane@example.com> To: bob@example.com"));
    const qint64 failed = m_database.addDocument(QStringLiteral("From: Jane <jane@example.com> To: bob@example.com"),
                                                 QStringLiteral("failed.eml"), QStringLiteral("failed"));
    m_database.execute(QStringLiteral("UPDATE documents SET file_type = 'EML' WHERE id = %1; COMMIT").arg(failed));

    const QStringList terms {QStringLiteral("jane"), QStringLiteral("DAWSON"), QStringLiteral("zoe"),
                             QStringLiteral("müller"), QStringLiteral("o'brien"), QStringLiteral("@"),
                             QStringLiteral("bob@example.com"), QStringLiteral("colleague"), QStringLiteral("李"),
                             QStringLiteral("😀"), QStringLiteral("owls"), QStringLiteral("(comment)"),
                             QStringLiteral("marsh, dan"), QString()};
    const auto expectAlike = [&] {
        for (const bool sender : {true, false}) {
            for (const QString &term : terms) {
                SCOPED_TRACE(((sender ? QStringLiteral("from:") : QStringLiteral("to:")) + term).toStdString());
                const QList<qint64> found = searched(sender, term);
                EXPECT_EQ(found, expected(sender, term));
                EXPECT_FALSE(found.contains(text) || found.contains(failed));
            }
        }
    };
    expectAlike();
    // Again from what the connection kept.
    expectAlike();

    // Indexed again with other texts: the readings of the earlier ones are not used.
    const auto changeSome = [&](int every, double revision) {
        m_database.execute(QStringLiteral("BEGIN"));
        const QList<qint64> ids = m_texts.keys();
        for (const qint64 id : ids) {
            if (id % every == 0)
                change(id, madeUpText(random), revision);
        }
        change(ids.front(), QStringLiteral("From: Jane Dawson <jane@example.com> Date: x"), revision);
        change(ids.back(), QStringLiteral("Subject: none"), revision);
        m_database.execute(QStringLiteral("COMMIT"));
    };
    changeSome(7, 2000);
    moveVersion();
    expectAlike();

    // Past a budget that keeps few of the texts: those it keeps, those read as the search
    // compares them and those the search reads itself answer alike, at a new version and
    // from what the connection kept.
    MessageHeaderSearch::registerOn(m_database.connection(), 1600 * MessageHeaderCache::fileCost + 16 * 1024);
    expectAlike();
    changeSome(11, 2500);
    moveVersion();
    expectAlike();
    expectAlike();

    // An index without a content version reads its rows at every search.
    m_database.execute(QStringLiteral("DROP TABLE search_content_version"));
    expectAlike();
    changeSome(5, 3000);
    expectAlike();
}

TEST_F(MessageHeaderSearchTest, ASearchReadsTheHeadsOfLongMessagesOnceAndLaterSearchesNoRowAtAll)
{
    constexpr int messages = 30;
    const QString longBody = body(200'000);
    const auto text = [&](int message, const char *sender) {
        return QStringLiteral("Subject: Report %1 From: %2 <jane@example.com> To: Bob <bob@example.com> Date: Mon ")
                   .arg(message)
                   .arg(QLatin1StringView(sender))
            + longBody;
    };
    m_database.execute(QStringLiteral("BEGIN"));
    QList<qint64> ids;
    for (int message = 0; message < messages; ++message)
        ids.append(addMessage(text(message, "Jane Dawson")));
    m_database.execute(QStringLiteral("COMMIT"));
    pagesRead();

    // A row's first page and the page its header runs on, where the whole text is some fifty.
    ASSERT_EQ(searched(true, QStringLiteral("dawson")).size(), messages);
    EXPECT_LT(pagesRead(), messages * 4);
    // The index's version and the schema's, no row of a document.
    ASSERT_EQ(searched(false, QStringLiteral("bob")).size(), messages);
    EXPECT_LE(pagesRead(), 3);

    // At another version, the document rows and no text.
    moveVersion();
    pagesRead();
    ASSERT_EQ(searched(true, QStringLiteral("jane")).size(), messages);
    EXPECT_LT(pagesRead(), 10);
    // The one message indexed again is read again.
    change(ids[4], text(4, "Erin Marsh"), 2000);
    moveVersion();
    pagesRead();
    EXPECT_EQ(searched(true, QStringLiteral("marsh")), (QList<qint64> {ids[4]}));
    EXPECT_LT(pagesRead(), 10 + 4);
}

// A message of mixed size: most headers name a few people, one in ten a long list.
QString mixedMessage(std::mt19937 &random, int index)
{
    static const char *const people[] = {"Jane Dawson <jane@example.com>", "Zoë Müller <zoe@beispiel.de>",
                                         "bob@example.com", "Erin Marsh <erin@example.com>", "李雷 <lei@example.cn>"};
    const auto person = [&] { return QString::fromUtf8(people[random() % std::size(people)]); };
    const int recipientCount = random() % 10 == 0 ? 20 + int(random() % 300) : 1 + int(random() % 3);
    QStringList recipients;
    for (int recipient = 0; recipient < recipientCount; ++recipient)
        recipients.append(person());
    return QStringLiteral("Subject: Matter %1 From: ").arg(index) + person() + QStringLiteral(" To: ")
        + recipients.join(QStringLiteral(", ")) + QStringLiteral(" Date: Mon, 1 Jan 2024 ")
        + body(100 + int(random() % 2000));
}

// What the connection's cache counts for its files is what their places in the list and
// their kept correspondents take from the heap, each block as the allocator hands it out.
TEST_F(MessageHeaderSearchTest, TheBudgetCountsWhatTheListAndTheKeptTextsTakeFromTheHeap)
{
    std::mt19937 random(2025);
    m_database.execute(QStringLiteral("BEGIN"));
    for (const StoredText &stored : storedTexts())
        addMessage(stored.text);
    for (int message = 0; message < 500; ++message)
        addMessage(message % 2 ? mixedMessage(random, message) : madeUpText(random));
    m_database.execute(QStringLiteral("COMMIT"));
    std::vector<MessageHeaderCache::File> read
        = MessageHeaderSearch::readFiles(m_database.connection(), 0, std::numeric_limits<qint64>::max());
    ASSERT_EQ(read.size(), m_texts.size());

    MessageHeaderCache cache;
    MessageHeaderCache::Refresh refresh(cache);
    for (MessageHeaderCache::File &file : read)
        refresh.add(file.id, file.revision, [&] { return std::move(*file.correspondents); });
    const std::vector<MessageHeaderCache::File> &files = refresh.finish(1);
    std::size_t taken = files.capacity() * sizeof(MessageHeaderCache::File);
    for (const MessageHeaderCache::File &file : files) {
        ASSERT_TRUE(file.correspondents);
        // A copy shares the block, and names its start.
        QByteArray values = file.correspondents->values;
        if (values.capacity() > 0)
            taken += malloc_usable_size(values.data_ptr().d_ptr());
        if (file.correspondents->recipientEnds.capacity() > 2)
            taken += malloc_usable_size(const_cast<qint32 *>(file.correspondents->recipientEnds.data()));
    }
    EXPECT_GE(cache.cost(), qsizetype(taken));
    // Nor much more than that: the allocator's own few bytes by each block.
    EXPECT_LE(cache.cost(), qsizetype(taken) * 5 / 4);
}

TEST_F(MessageHeaderSearchTest, ASearchGivenUpStopsReadingHeadersAndLeavesNothingHalfRead)
{
    m_database.execute(QStringLiteral("BEGIN"));
    for (int message = 0; message < 600; ++message)
        addMessage(QStringLiteral("From: Jane Dawson <jane@example.com> To: Bob <bob@example.com> Date: Mon %1")
                       .arg(message));
    m_database.execute(QStringLiteral("COMMIT"));
    {
        const CancellationSource source;
        source.cancel();
        const CancellationTokenScope scope(source.token());
        EXPECT_THROW(MessageHeaderSearch::readFiles(m_database.connection(), 0, 1000), CancellationError);
        EXPECT_THROW(searched(true, QStringLiteral("dawson")), std::runtime_error);
    }
    EXPECT_TRUE(MessageHeaderSearch::knowsNoFiles(m_database.connection()));
    EXPECT_EQ(searched(true, QStringLiteral("dawson")).size(), 600);
}

}
