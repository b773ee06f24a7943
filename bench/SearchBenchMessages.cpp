/*
 * Makes one deterministic mail message as the indexer's upsert: a generator seeded from the index
 * draws the file kind, the sent time, the people, the header lines and the body, so the same index
 * always gives the same message. The header lines and body are joined with spaces into one text,
 * and a DocumentRecord places it under a year and month folder of the archive's mail. Every helper
 * draws from the one generator in a fixed order, so adding or reordering a draw changes the
 * messages of every index. queries() lists searches built from the name, domain and subject
 * tables.
 */
#include "SearchBenchMessages.h"

#include <QDateTime>

#include <random>

namespace SearchBenchMessages {

namespace {

// Only this constant, times 3650, is used for the spread of sent times.
constexpr double secondsPerDay = 86400;
// The length in UTF-16 units that a body grows to; it grows a sentence at a time, so it passes
// this by up to one sentence.
constexpr qsizetype bodyCharacters = 4000;

// The archive's own root, where the firm keeps its saved mail.
const QString root = QStringLiteral("/home/alex/Documents");

// A name as it is shown, and as a mailbox spells it.
struct Name {
    const char *shown;
    // The ASCII spelling used in addresses, e.g. "Müller" becomes "mueller".
    const char *mailbox;
};

const Name givenNames[] = {
    {"Anna", "anna"},       {"Ben", "ben"},           {"Clara", "clara"},     {"Daniel", "daniel"},
    {"Zoë", "zoe"},         {"José", "jose"},         {"Łukasz", "lukasz"},   {"Søren", "soren"},
    {"Amélie", "amelie"},   {"François", "francois"}, {"Björn", "bjorn"},     {"Ingrid", "ingrid"},
    {"Renée", "renee"},     {"Jürgen", "jurgen"},     {"Siobhán", "siobhan"}, {"Ramón", "ramon"},
    {"Grace", "grace"},     {"Henry", "henry"},       {"Olivia", "olivia"},   {"Marcus", "marcus"},
    {"Priya", "priya"},     {"Kenji", "kenji"},       {"Fatima", "fatima"},   {"Tomás", "tomas"},
};
const Name familyNames[] = {
    {"Dawson", "dawson"},     {"Garcia", "garcia"},   {"Müller", "mueller"},      {"Okafor", "okafor"},
    {"Álvarez", "alvarez"},   {"Wójcik", "wojcik"},   {"Nguyễn", "nguyen"},       {"Dubois", "dubois"},
    {"Ødegaard", "odegaard"}, {"Schröder", "schroeder"}, {"Jiménez", "jimenez"},  {"Dvořák", "dvorak"},
    {"O'Brien", "obrien"},    {"Sørensen", "sorensen"}, {"Håland", "haland"},     {"Fischer", "fischer"},
    {"Kowalski", "kowalski"}, {"Bianchi", "bianchi"}, {"Tanaka", "tanaka"},       {"Whitfield", "whitfield"},
};
const char *const domains[] = {"harlow-legal.com", "client-mail.net", "kanzlei-berg.de", "court.gov",
                               "example.org"};
const char *const subjects[] = {
    "Lease renewal",        "Invoice for March",      "Deposition schedule", "Draft settlement agreement",
    "Motion to dismiss",    "Meeting notes",          "Closing documents",   "Expert report, revised",
    "Power of attorney",    "Court order attached",   "Billing question",    "Discovery requests",
    "Signed engagement letter", "Hearing moved",      "Comments on the brief", "Escrow release",
};
// The empty marks are repeated so that three subjects in eight carry no prefix.
const char *const subjectMarks[] = {"", "", "", "Re: ", "Re: ", "Fwd: ", "RE: ", "AW: "};
// "notice" is listed twice, so it is drawn twice as often as any other word; the non-ASCII words
// give the body text that needs folding.
const char *const words[] = {
    "the", "of", "and", "to", "a", "in", "that", "is", "for", "we", "you", "please", "will", "with", "on",
    "this", "as", "by", "be", "it", "our", "your", "have", "from", "at", "agreement", "court", "client",
    "contract", "payment", "notice", "letter", "meeting", "draft", "signed", "attached", "hearing",
    "deadline", "invoice", "lease", "tenant", "landlord", "settlement", "deposition", "witness", "motion",
    "filing", "review", "comments", "changes", "confirm", "schedule", "discuss", "call", "tomorrow",
    "Monday", "Friday", "morning", "afternoon", "office", "copy", "original", "version", "final",
    "question", "answer", "response", "documents", "records", "report", "expert", "damages", "claim",
    "counsel", "judge", "order", "appeal", "costs", "fees", "balance", "transfer", "escrow", "closing",
    "deed", "title", "survey", "insurance", "policy", "indemnity", "breach", "obligation", "notice",
    "extension", "Zürich", "Kraków", "München", "café", "résumé", "Gerichtshof", "Vollmacht", "contrato",
};
const char *const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template<typename T, size_t N>
const T &pick(const T (&list)[N], std::mt19937_64 &random)
{
    // Each call takes exactly one draw from the generator.
    return list[random() % N];
}

struct Person {
    QString shown;
    QString address;
};

Person person(std::mt19937_64 &random)
{
    const Name &given = pick(givenNames, random);
    const Name &family = pick(familyNames, random);
    return {QString::fromUtf8(given.shown) + u' ' + QString::fromUtf8(family.shown),
            QString::fromUtf8(given.mailbox) + u'.' + QString::fromUtf8(family.mailbox) + u'@'
                + QString::fromUtf8(pick(domains, random))};
}

// As a mail program writes a mailbox: a name and its address, the address alone, or,
// in Outlook's files, the name alone.
QString mailbox(const Person &someone, bool namesOnly, std::mt19937_64 &random)
{
    // Names-only messages take no draw here, so their later draws fall differently.
    if (namesOnly)
        return someone.shown;
    // One in six is the address alone, one in six a quoted name, and four in six a bare name with
    // the address in angle brackets.
    switch (random() % 6) {
    case 0:
        return someone.address;
    case 1:
        return u'"' + someone.shown + QStringLiteral("\" <") + someone.address + u'>';
    default:
        return someone.shown + QStringLiteral(" <") + someone.address + u'>';
    }
}

QString mailboxList(int count, bool namesOnly, std::mt19937_64 &random)
{
    QStringList mailboxes;
    for (int i = 0; i < count; ++i)
        mailboxes.append(mailbox(person(random), namesOnly, random));
    // Names-only lists are joined with "; ", the others with ", ".
    return mailboxes.join(namesOnly ? QStringLiteral("; ") : QStringLiteral(", "));
}

QString dateLine(const QDateTime &sent)
{
    // Shown at a fixed +01:00, so 23:30 UTC on 31 December appears as 00:30 on 1 January of the
    // next year; dayOfWeek() counts Monday as 1, hence the minus one.
    const QDateTime local = sent.toOffsetFromUtc(3600);
    return QStringLiteral("%1, %2 %3 %4 %5 +0100")
        .arg(QString::fromUtf8(weekdays[local.date().dayOfWeek() - 1]))
        .arg(local.date().day())
        .arg(QString::fromUtf8(months[local.date().month() - 1]))
        .arg(local.date().year())
        .arg(local.time().toString(QStringLiteral("HH:mm:ss")));
}

QString sentence(std::mt19937_64 &random)
{
    QString text;
    // Between 6 and 19 words.
    const int length = 6 + int(random() % 14);
    for (int i = 0; i < length; ++i) {
        QString word = QString::fromUtf8(pick(words, random));
        if (i == 0)
            word.front() = word.front().toUpper();
        text += word;
        // The last word ends the sentence with ". ".
        text += i + 1 == length ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return text;
}

// A reply's body: a few paragraphs, a signature, and often the message it answers as mail
// programs quote it, with that message's own header lines.
QString body(const Person &sender, const QDateTime &sent, bool namesOnly, std::mt19937_64 &random)
{
    QString text;
    text.reserve(bodyCharacters + 512);
    // The greeting uses only the given name: the first space-separated part of a drawn person's
    // name.
    text += QStringLiteral("Dear ") + person(random).shown.section(u' ', 0, 0) + QStringLiteral(", ");
    const bool quotes = random() % 3 == 0;
    // A quoting reply fills only two thirds of the length before its signature, leaving the rest
    // for the quoted text.
    while (text.size() < (quotes ? bodyCharacters * 2 / 3 : bodyCharacters))
        text += sentence(random);
    text += QStringLiteral("Best regards, ") + sender.shown + QStringLiteral(" Harlow & Partners LLP +44 20 7946 0")
        + QString::number(100 + random() % 900) + u' ';
    if (quotes) {
        const Person earlier = person(random);
        // The quoted message is dated up to three days before this one.
        const QDateTime before = sent.addSecs(-qint64(random() % (3 * 86400)));
        if (random() % 2 == 0) {
            text += QStringLiteral("-----Original Message----- From: ") + mailbox(earlier, namesOnly, random)
                + QStringLiteral(" Sent: ") + dateLine(before) + QStringLiteral(" To: ")
                + mailbox(sender, namesOnly, random) + QStringLiteral(" Subject: ") + sentence(random);
        } else {
            // This quote style always writes a full mailbox, even in names-only messages.
            text += QStringLiteral("On ") + dateLine(before) + u' ' + mailbox(earlier, false, random)
                + QStringLiteral(" wrote: > ");
        }
        while (text.size() < bodyCharacters)
            text += sentence(random);
    }
    // trimmed() drops the space after the last sentence.
    return text.trimmed();
}

} // namespace

IndexPersistenceOperation message(int index, double newest)
{
    std::mt19937_64 random(0x3A11ull * 1'000'003ull + quint64(index));
    // Kinds 0 to 7 (eight in ten) are "eml", 8 is "emlx", and 9 is "olk15message", the only
    // names-only kind.
    const int kind = int(random() % 10);
    const char *extension = kind < 8 ? "eml" : kind < 9 ? "emlx" : "olk15message";
    const bool namesOnly = kind == 9;
    const double unit = std::uniform_real_distribution<double>(0, 1)(random);
    // Squaring the draw crowds messages towards `newest`: a draw of 0.5 lands 912.5 days back,
    // then up to a day more.
    const double sentAt = newest - unit * unit * 3650 * secondsPerDay - double(random() % 86400);
    const QDateTime sent = QDateTime::fromSecsSinceEpoch(qint64(sentAt), Qt::UTC);

    const Person sender = person(random);
    QString subject = QString::fromUtf8(pick(subjectMarks, random)) + QString::fromUtf8(pick(subjects, random));
    // Now and then a subject holds a label of its own.
    if (random() % 100 == 0)
        subject = QStringLiteral("Save the Date: ") + subject;
    QStringList lines {QStringLiteral("Subject: ") + subject,
                       QStringLiteral("From: ") + mailbox(sender, namesOnly, random),
                       QStringLiteral("To: ") + mailboxList(1 + int(random() % 3), namesOnly, random)};
    // Two messages in five have a Cc line.
    if (random() % 5 < 2)
        lines.append(QStringLiteral("Cc: ") + mailboxList(1 + int(random() % 3), namesOnly, random));
    lines.append(QStringLiteral("Date: ") + dateLine(sent));
    lines.append(body(sender, sent, namesOnly, random));
    const QString text = lines.join(u' ');

    // The folder follows the UTC date, which can differ from the +0100 Date line around midnight.
    const QString folder = root + QStringLiteral("/Mail/") + QString::number(sent.date().year()) + u'/'
        + QString::fromUtf8(months[sent.date().month() - 1]);
    // The subject's first 40 characters, with ':' and '/' turned into spaces, so "Re: Lease
    // renewal" gives "Re  Lease renewal"; the number keeps names of messages with the same subject
    // apart.
    const QString fileName = QStringLiteral("%1 %2.%3")
                                 .arg(subject.left(40).replace(u':', u' ').replace(u'/', u' '))
                                 .arg(500'000 + index)
                                 .arg(QString::fromLatin1(extension));
    DocumentRecord record;
    record.rootPath = root;
    record.path = folder + u'/' + fileName;
    record.fileName = fileName;
    record.fileType = QString::fromLatin1(extension).toUpper();
    record.volumeIdentifier = QStringLiteral("bench-volume");
    // Distinct for each index.
    record.fileIdentifier = QString::number(5'000'000 + index);
    record.modifiedAt = sentAt;
    // Made from the index and the whole second of sending.
    record.fingerprint = QStringLiteral("mail-%1-%2").arg(index).arg(qint64(sentAt));
    record.parserVersion = QString::fromLatin1(extension) + QStringLiteral("-v1");
    record.lastIndexedAt = newest;
    record.lastSeenAt = newest;
    // Twice the UTF-8 length of the text.
    record.size = qint64(text.toUtf8().size()) * 2;
    record.extractionStatus = ExtractionStatus::indexed;

    IndexedDocumentMutation mutation;
    mutation.document = record;
    mutation.text = text;
    mutation.pendingDeepOCR = false;
    return IndexPersistenceOperation::upsert(std::move(mutation));
}

// Searches for names and a domain from the tables above, by sender or recipient, written with and
// without diacritics and with an apostrophe, and one word from the subjects.
QStringList queries()
{
    return {QStringLiteral("from:dawson"),     QStringLiteral("to:garcia"),      QStringLiteral("from:muller"),
            QStringLiteral("to:Siobhán"),      QStringLiteral("from:zoe"),       QStringLiteral("to:okafor"),
            QStringLiteral("from:kanzlei-berg"), QStringLiteral("to:o'brien"),   QStringLiteral("renewal")};
}

}
