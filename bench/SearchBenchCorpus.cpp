/*
 * Builds a made-up archive of law-office files and writes it into a new SQLite index store in
 * timed batches. document derives each file only from its index and the shared newest time. A
 * generator seeded from the index picks a file kind, names, a folder, an age and text drawn from
 * one Zipf-weighted vocabulary, so the same index and newest always give the same document. The
 * vocabulary is built once, from a fixed seed, on first use. generate builds it before starting
 * the clock, registers two roots, then applies upserts twenty at a time while counting text bytes
 * and reporting progress.
 */
#include "SearchBenchCorpus.h"

#include "Model/IndexRoot.h"
#include "Store/SQLiteIndexStore.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace SearchBenchCorpus {

namespace {

// Upserts per store.apply call in generate; the last batch is shorter when the count is not a
// multiple of 20.
constexpr int batchSize = 20;
// Turns the age drawn in days into seconds for modifiedAt.
constexpr double secondsPerDay = 86400;
// Ranks of the Zipf-like spread; words past the named lists are made up.
constexpr int vocabularySize = 60'000;

// Both roots are registered in the store by generate, and every document path begins with one of
// them.
const QString documentsRoot = QStringLiteral("/home/alex/Documents");
const QString downloadsRoot = QStringLiteral("/home/alex/Downloads");

// Most frequent first: they take the top ranks in this order.
const char *const functionWords[] = {
    "the", "of", "and", "to", "a", "in", "that", "is", "for", "be", "by", "on", "with", "as", "this", "or",
    "any", "shall", "not", "such", "at", "from", "which", "all", "it", "was", "are", "have", "has", "an",
    "been", "will", "its", "may", "their", "other", "under", "we", "you", "our", "your", "if", "would", "no",
    "these", "said", "upon", "were", "there", "each", "they", "into", "also", "than", "only", "must", "after",
    "before", "within", "between", "without", "herein", "thereof", "hereby", "pursuant", "who", "when",
    "more", "can", "should", "us", "he", "she", "his", "her", "one", "two", "three", "per", "so", "about",
};

// Everyday words of a practice's files, next in frequency.
const char *const commonWords[] = {
    "agreement", "court", "party", "parties", "client", "contract", "payment", "notice", "matter", "date",
    "letter", "section", "period", "information", "company", "services", "office", "file", "statement",
    "request", "meeting", "order", "claim", "document", "copy", "terms", "amount", "fees", "account",
    "invoice", "plaintiff", "defendant", "counsel", "motion", "hearing", "judge", "evidence", "witness",
    "trial", "appeal", "settlement", "lease", "tenant", "landlord", "property", "insurance", "damages",
    "liability", "breach", "obligation", "confidential", "review", "signed", "received", "attached",
    "enclosed", "provided", "described", "following", "regarding", "respect", "reasonable", "written",
    "business", "employee", "employer", "policy", "premises", "rent", "closing", "purchase", "sale", "price",
    "estate", "trust", "probate", "custody", "support", "discovery", "production", "deposition", "exhibit",
    "schedule", "record", "filed", "served", "hereto", "week", "month", "year", "days", "report", "attorney",
    "law", "legal", "firm", "time", "case", "please", "thank", "regards", "dear", "sincerely", "call",
    "email", "phone", "discuss", "confirm", "advise", "draft", "final", "version", "revised", "comments",
    "changes", "issue", "issues", "question", "answer", "response", "reply", "deadline", "extension",
    "filing", "judgment", "dismiss", "summary", "complaint", "costs", "expenses", "hours",
    "rate", "balance", "due", "overdue", "paid", "outstanding", "total", "tax", "bank", "transfer",
    "funds", "seller", "buyer", "deed", "title", "survey", "inspection", "repairs", "default",
    "termination", "renewal", "option", "consent", "approval", "authority", "rights", "interest", "loss",
    "injury", "accident", "medical", "records", "treatment", "employment", "wages", "benefits", "children",
    "spouse", "marriage", "divorce", "mediation", "negotiation", "offer", "demand",
    "statute", "regulation", "rule", "rules", "procedure", "jurisdiction", "venue", "service", "process",
};

// Terms of the trade, names and phrases; they are spread over the middle and the tail of
// the ranks, so some are fairly common and others occur in only a few hundred files.
const char *const specialistWords[] = {
    "indemnification", "indemnity", "indemnify", "affidavit", "declaration", "tort", "negligence",
    "arbitration", "arbitrator", "injunction", "restraining", "estoppel", "garnishment", "lien", "easement", "covenant", "fiduciary", "escrow", "promissory",
    "novation", "rescission", "severability", "forbearance", "laches", "certiorari", "mandamus", "habeas",
    "remittitur", "tortious", "interference", "defamation", "libel", "slander", "trespass", "nuisance",
    "bailment", "usury", "guaranty", "surety", "assignee", "assignor", "licensor", "licensee", "mortgagor",
    "mortgagee", "lessor", "lessee", "grantor", "grantee", "testator", "executor", "administrator",
    "decedent", "beneficiary", "trustee", "settlor", "conservator", "deponent", "stenographer", "transcript",
    "notary", "acknowledgment", "apostille", "counterclaim", "crossclaim", "joinder", "remand", "stipulation",
    "continuance", "adjournment", "sanction", "contempt", "dismissal", "verdict", "punitive", "compensatory",
    "liquidated", "consequential", "solicitor", "barrister", "paralegal", "retainer", "engagement",
    "conflict", "waiver", "privilege", "redacted", "confidentiality", "noncompete", "arbitral", "tribunal",
    "appellate", "appellant", "appellee", "respondent", "petitioner", "litigation", "litigant", "subpoena",
    "interrogatories", "depository", "deposit", "depositary", "voidable", "unconscionable", "quantum",
    "meruit", "mediator", "adjudication", "magistrate", "bailiff", "clerk", "docket", "pleading",
    "pleadings", "memorandum", "brief", "affirmation", "recusal", "vacatur", "sequestration", "attachment",
    "foreclosure", "bankruptcy", "insolvency", "receivership", "creditor", "debtor", "collateral",
    "encumbrance", "zoning", "variance", "condemnation", "annuity", "codicil", "intestate", "guardianship",
    "emancipation", "alimony", "visitation", "paternity", "adoption", "extradition", "indictment",
    "arraignment", "acquittal", "probation", "parole", "restitution", "plea", "allocution", "bail",
    // Names of people, many outside ASCII.
    "James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael", "Linda", "William", "Elizabeth",
    "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen",
    "Zoë", "José", "Łukasz", "Søren", "Amélie", "François", "Björn", "Dmitri", "Ingrid", "Renée", "Chloé",
    "Jürgen", "Håkon", "Siobhán", "Ólafur", "Ramón", "Agnieszka", "Mårten", "Noémie", "Thiago", "Çağla",
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
    "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Taylor", "Moore", "Jackson", "Martin", "Lee",
    "Thompson", "White", "Harris", "Clark", "Lewis", "Müller", "Álvarez", "Wójcik", "Ågård", "Nguyễn",
    "Dubois", "Ångström", "Ivanov", "Bergman", "Ødegaard", "Schröder", "Jiménez", "Kowalczyk", "Dvořák",
    "Çelik", "Năstase", "Žukauskas", "O'Brien", "Sørensen", "Håland",
    // Places.
    "Zürich", "Kraków", "Malmö", "Reykjavík", "Leeds", "London", "Boston", "Chicago", "Montréal", "Québec",
    "Genève", "München", "Köln", "Düsseldorf", "Łódź", "Göteborg", "Århus", "Bogotá", "Medellín",
    // Words of the firm's foreign files.
    "café", "naïve", "résumé", "Straße", "Gerichtshof", "Anwaltskanzlei", "Vollmacht", "Kündigung",
    "procès-verbal", "arrêt", "société", "contrat", "Übereinkommen", "Schadensersatz", "señor", "año",
    "ação", "contrato", "契約書", "東京",
    // Phrases of the trade, written as they occur.
    "breach of contract", "statute of limitations", "summary judgment", "motion to dismiss",
    "power of attorney", "without prejudice", "burden of proof", "due diligence", "force majeure",
    "letter of intent", "cease and desist", "good faith", "best efforts", "pro bono", "prima facie",
    "res judicata", "São Paulo", "New York", "Court of Appeal", "Supreme Court", "terms and conditions",
    "notice of appeal", "statement of claim", "bill of costs", "chain of custody", "conflict of interest",
};

// Words found in few files, each put once into a document with its own chance, so that
// searches for them find from a handful to about 2000 documents of 100,000.
struct RareWord {
    // Kept as UTF-8 source text and decoded with utf8 when inserted.
    const char *word;
    // Chance per readable document of getting the word once; at 0.0003 over 100,000 documents that
    // is about 30 files.
    double chance;
};
// Each entry is rolled on its own after a document's text is built, so one document can hold
// several of these words or none; failed documents get none.
const RareWord rareWords[] = {
    {"subrogation", 0.02}, {"replevin", 0.012}, {"interpleader", 0.004}, {"Pétursdóttir", 0.0015},
    {"champerty", 0.0003}, {"emphyteusis", 0.0001},
};

// Client names are surname plus one of these, used in the folder, the file name and the matter
// line.
const char *const firstNames[] = {"James", "Mary", "John", "Patricia", "Robert", "Zoë", "José", "Łukasz",
                                  "Søren", "Amélie", "François", "Björn", "Ingrid", "Renée", "Jürgen",
                                  "Siobhán", "Ramón", "Agnieszka", "Thiago", "Çağla"};
const char *const surnames[] = {"Smith", "Johnson", "Williams", "Brown", "Garcia", "Miller", "Davis",
                                "Wilson", "Anderson", "Taylor", "Müller", "Álvarez", "Wójcik", "Ågård",
                                "Nguyễn", "Dubois", "Ivanov", "Ødegaard", "Schröder", "Jiménez", "Dvořák",
                                "Çelik", "O'Brien", "Sørensen", "Håland"};
// Used both as part of file names and as the whole name in one naming pattern of five.
const char *const documentKinds[] = {
    "Engagement Letter", "Retainer Agreement", "Lease Agreement", "Invoice", "Deposition Transcript",
    "Motion to Dismiss", "Settlement Agreement", "Power of Attorney", "Last Will", "Affidavit",
    "Meeting Notes", "Memo", "Correspondence", "Closing Statement", "Discovery Requests", "Expert Report",
    "Court Order", "Notice of Appeal", "Brief", "Complaint", "Answer", "Billing Statement"};
// A folder under the client's folder when the year is not chosen instead, two times in three.
const char *const matterFolders[] = {"Pleadings", "Correspondence", "Billing", "Discovery", "Contracts",
                                     "Court Orders", "Notes", "Research", "Évidence", "Archive"};
// Appended to the base name of one document in four.
const char *const versionMarks[] = {" draft", " final", " v2", " v3", " signed", " (1)", " FINAL", " rev"};
const char *const months[] = {"January", "February", "March", "April", "May", "June", "July",
                              "August", "September", "October", "November", "December"};

// Extensions with their share of an office's files (in thousandths) and how many bytes a
// file holds per byte of its text.
struct FileKind {
    // Upper-cased for fileType and suffixed with -v1 for parserVersion.
    const char *extension;
    // Shares add up to 1000, which fileKind walks with one draw below 1000.
    int share;
    // Multiplies the text length to give the stored file size, so a jpg claims 40 bytes per
    // character.
    double bytesPerTextByte;
};
// For instance a pdf with 10,000 characters of text is recorded as 30,000 bytes.
const FileKind fileKinds[] = {
    {"pdf", 400, 3.0},  {"docx", 250, 1.4}, {"txt", 70, 1.0},  {"xlsx", 50, 2.5}, {"doc", 50, 2.0},
    {"md", 30, 1.0},    {"rtf", 30, 1.8},   {"html", 30, 1.6}, {"pptx", 30, 6.0}, {"odt", 20, 1.4},
    {"jpg", 40, 40.0},
};

// Needed because many literals hold characters outside ASCII, which must be decoded as UTF-8.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Takes one draw from the generator per call, so the order of pick calls fixes every later value
// for a given seed.
template<typename T, size_t N>
const T &pick(const T (&list)[N], std::mt19937_64 &random)
{
    return list[random() % N];
}

// Pronounceable made-up words: the vocabulary beyond the named words, and the one-off
// words (typing errors, reference codes, unusual names) that every real archive is full
// of.
QString madeUpWord(std::mt19937_64 &random, int syllables)
{
    // A word is one onset and vowel per syllable, then one coda.
    static const char *const onsets[] = {"b", "br", "c", "ch", "d", "f", "g", "gr", "h", "k", "l", "m",
                                         "n", "p", "pr", "r", "s", "st", "t", "tr", "v", "w", "z"};
    static const char *const vowels[] = {"a", "e", "i", "o", "u", "ea", "io", "ou", "ai"};
    // Three empty codas make about 3 words in 11 end on a vowel; for example br, a, t, io with
    // coda n give bration.
    static const char *const codas[] = {"", "", "", "n", "r", "s", "l", "m", "nd", "rt", "x"};
    QString word;
    for (int syllable = 0; syllable < syllables; ++syllable) {
        word += QLatin1String(pick(onsets, random));
        word += QLatin1String(pick(vowels, random));
    }
    word += QLatin1String(pick(codas, random));
    return word;
}

// Frequent words are short and rare ones long, as in any language.
int syllablesForRank(qsizetype rank, std::mt19937_64 &random)
{
    // Adds zero or one syllable, so rank 5000 gets two or three syllables and rank 30000 three or
    // four.
    const int extra = int(random() % 2);
    if (rank < 3000)
        return 1 + extra;
    if (rank < 20000)
        return 2 + extra;
    return 3 + extra;
}

// Words in rank order, with a running total of weights at the same positions.
struct Vocabulary {
    std::vector<QString> words;
    // Cumulative Zipf weights, for a binary search with a uniform draw.
    std::vector<double> cumulative;

    const QString &draw(std::mt19937_64 &random) const
    {
        // Picks a point in [0, total) and finds the first running total above it, which is the
        // rank whose slice holds the point; with totals 1 and 1.49, a point of 1.2 picks rank 1.
        const double target = std::uniform_real_distribution<double>(0, cumulative.back())(random);
        const auto found = std::upper_bound(cumulative.begin(), cumulative.end(), target);
        // The min keeps the index in range if the draw comes out equal to the last total.
        return words[size_t(std::min<std::ptrdiff_t>(found - cumulative.begin(), std::ssize(words) - 1))];
    }
};

// Built once, on the first call, from a fixed seed, so every run and every document sees the same
// ranks and weights.
const Vocabulary &vocabulary()
{
    // The lambda runs once, when the static is initialised.
    static const Vocabulary built = [] {
        std::mt19937_64 random(20240611);
        QStringList ranked;
        for (const char *word : functionWords)
            ranked.append(utf8(word));
        for (const char *word : commonWords)
            ranked.append(utf8(word));
        QStringList tail;
        // Starts with the named words so made-up words never repeat them or each other.
        QSet<QString> taken(ranked.cbegin(), ranked.cend());
        // Draws until named and made-up words together reach vocabularySize; a word already taken
        // is thrown away and redrawn, which also uses up draws.
        while (tail.size() < vocabularySize - ranked.size()) {
            // The rank passed is where the word will stand, so early tail words are short and late
            // ones long.
            const QString word = madeUpWord(random, syllablesForRank(ranked.size() + tail.size(), random));
            if (!taken.contains(word)) {
                taken.insert(word);
                tail.append(word);
            }
        }
        // The specialist words land on ranks spread evenly on a logarithmic scale from just
        // after the common words to the end of the tail.
        const qsizetype specialists = qsizetype(std::size(specialistWords));
        // Rank where the specialist words start: just past the named function and common words.
        const double first = double(ranked.size());
        // With 300 named words this is log(200), about 5.3.
        const double span = std::log(double(vocabularySize) / first);
        for (qsizetype i = 0; i < specialists; ++i) {
            // Shuffled order, so names, terms and phrases mix across the ranks.
            const size_t chosen = size_t((i * 7919) % specialists);
            // Rank grows from first towards vocabularySize; with 300 named words, the word halfway
            // through the list lands near rank 300 times the square root of 200, about 4243.
            const qsizetype rank = qsizetype(first * std::exp(span * double(i) / double(specialists)));
            // Positions in the tail are the rank less the named words, clamped so the insert stays
            // in range; inserting pushes the later made-up words one rank down.
            tail.insert(std::clamp<qsizetype>(rank - ranked.size(), 0, tail.size()), utf8(specialistWords[chosen]));
        }
        ranked.append(tail);

        Vocabulary vocabulary;
        double sum = 0;
        for (qsizetype rank = 0; rank < ranked.size(); ++rank) {
            vocabulary.words.push_back(ranked[rank]);
            // Weight of rank r is 1 over (r+1) to the power 1.02: rank 0 weighs 1, rank 9 about
            // 0.096.
            sum += 1.0 / std::pow(double(rank + 1), 1.02);
            vocabulary.cumulative.push_back(sum);
        }
        return vocabulary;
    }();
    return built;
}

QString dateText(std::mt19937_64 &random)
{
    // A day up to 4200 days after a fixed start, written in one of four forms.
    const QDate date = QDate(2014, 1, 1).addDays(qint64(random() % 4200));
    switch (random() % 4) {
    case 0:
        // Day, month name, year, then below: month name, day and comma, year; ISO; and
        // day/month/year with slashes.
        return QStringLiteral("%1 %2 %3").arg(date.day()).arg(utf8(months[date.month() - 1])).arg(date.year());
    case 1:
        return QStringLiteral("%1 %2, %3").arg(utf8(months[date.month() - 1])).arg(date.day()).arg(date.year());
    case 2:
        return date.toString(Qt::ISODate);
    default:
        return date.toString(QStringLiteral("dd/MM/yyyy"));
    }
}

QString amountText(std::mt19937_64 &random)
{
    // Cents are a multiple of 7 below 35,000,000; 1,234,569 cents gives 12,345.69, with English
    // thousands separators.
    const qint64 cents = qint64(random() % 5'000'000) * 7;
    const QString whole = QLocale(QLocale::English).toString(cents / 100);
    const QString fraction = QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    // One amount in three is in euros, the rest in dollars.
    return random() % 3 == 0 ? QStringLiteral("EUR ") + whole + u'.' + fraction
                             : QStringLiteral("$") + whole + u'.' + fraction;
}

// Sentences of drawn words with an occasional date, amount, reference or one-off word,
// in paragraphs; spreadsheets come out as rows of cells.
QString documentText(std::mt19937_64 &random, qsizetype targetCharacters, bool tabular, const QString &matter)
{
    const Vocabulary &words = vocabulary();
    QString text;
    // The loop stops only after a whole sentence or row, so the text overshoots the target; the
    // extra reserve covers most of that.
    text.reserve(targetCharacters + 256);
    // The matter line heads every text, so the text is never empty when rare words are inserted.
    text += matter + QStringLiteral("\n\n");
    int sentenceInParagraph = 0;
    while (text.size() < targetCharacters) {
        // Spreadsheet rows have six cells; prose sentences have 8 to 25 words.
        const int length = tabular ? 6 : 8 + int(random() % 18);
        for (int position = 0; position < length; ++position) {
            // Of 1000 rolls, 4 give a date, 3 an amount, 2 a made-up word, 1 a case number, and
            // the other 990 a vocabulary word.
            const unsigned roll = unsigned(random() % 1000);
            QString word;
            if (roll < 4)
                word = dateText(random);
            else if (roll < 7)
                word = amountText(random);
            else if (roll < 9)
                word = madeUpWord(random, 3 + int(random() % 2));
            else if (roll < 10)
                word = QStringLiteral("No. %1-cv-%2").arg(15 + random() % 11).arg(random() % 100000, 5, 10, QLatin1Char('0'));
            else
                word = words.draw(random);
            // Capitalises the first word of a sentence; names already capitalised stay as they
            // are.
            if (position == 0 && !tabular && word.front().isLower())
                word.front() = word.front().toUpper();
            text += word;
            // Cells end with a tab, and the last cell of a row with a newline.
            if (tabular)
                text += position + 1 == length ? u'\n' : u'\t';
            else if (position + 1 == length)
                text += QStringLiteral(". ");
            else
                text += random() % 12 == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
        }
        // A paragraph ends after 3 to 8 sentences, with a fresh draw after each sentence.
        if (!tabular && ++sentenceInParagraph >= 3 + int(random() % 6)) {
            text += QStringLiteral("\n\n");
            sentenceInParagraph = 0;
        }
    }
    return text;
}

// Walks the shares with one roll: 660 passes pdf (400 left 260), passes docx (250 left 10), and
// lands on txt.
const FileKind &fileKind(std::mt19937_64 &random)
{
    int roll = int(random() % 1000);
    for (const FileKind &kind : fileKinds) {
        if (roll < kind.share)
            return kind;
        roll -= kind.share;
    }
    // Reached only if the shares add up to less than 1000.
    return fileKinds[0];
}

} // namespace

// The store's database file inside the given folder; generate refuses to run if it already exists.
QString databasePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("veltora.sqlite3"));
}

// Seeded from the index alone, so the same index and newest always give the same document.
IndexPersistenceOperation document(int index, double newest)
{
    std::mt19937_64 random(0x5EEDull * 1'000'003ull + quint64(index));
    const FileKind &kind = fileKind(random);
    const QString client = utf8(pick(surnames, random)) + u' ' + utf8(pick(firstNames, random));
    const QString opponent = utf8(pick(surnames, random));
    const QString kindName = utf8(pick(documentKinds, random));
    // Ages cluster towards the present: about one file in twenty is less than a week old.
    const double unit = std::uniform_real_distribution<double>(0, 1)(random);
    // Squaring the uniform draw pulls ages towards zero: an age below a week needs a draw below
    // about 0.044, about one file in 23; then up to a day more is taken off.
    const double modifiedAt = newest - unit * unit * 3650 * secondsPerDay - double(random() % 86400);
    const QDate modifiedDate = QDateTime::fromSecsSinceEpoch(qint64(modifiedAt), Qt::UTC).date();

    QString baseName;
    // Five naming patterns, one chosen per document; section takes the client's surname.
    switch (random() % 5) {
    case 0:
        baseName = kindName + QStringLiteral(" - ") + client.section(u' ', 0, 0) + u' '
            + modifiedDate.toString(Qt::ISODate);
        break;
    case 1:
        baseName = client.section(u' ', 0, 0) + QStringLiteral(" v ") + opponent + QStringLiteral(" - ") + kindName;
        break;
    case 2:
        baseName = kindName;
        break;
    case 3:
        baseName = QStringLiteral("Scan ") + modifiedDate.toString(QStringLiteral("yyyyMMdd"));
        break;
    default:
        baseName = kindName + u' ' + client;
        break;
    }
    if (random() % 4 == 0)
        baseName += utf8(pick(versionMarks, random));
    // Names repeat across matters; the document-management number keeps each path apart.
    const QString fileName = baseName + u' ' + QString::number(100'000 + index) + u'.' + QLatin1String(kind.extension);

    // One file in ten lies directly in the downloads root; the rest go under the client's folder,
    // in a year folder one time in three.
    const bool downloaded = random() % 10 == 0;
    const QString rootPath = downloaded ? downloadsRoot : documentsRoot;
    const QString folder = downloaded
        ? rootPath
        : rootPath + QStringLiteral("/Clients/") + client + u'/'
            + (random() % 3 == 0 ? QString::number(modifiedDate.year()) : utf8(pick(matterFolders, random)));

    // Between 1 and 50 KB, spread evenly on a logarithmic scale: most files are short.
    const double kilobytes = std::exp(std::uniform_real_distribution<double>(0, std::log(50.0))(random));
    // Size is log-uniform between 1 and 50 KB, so the median is about 7 KB, some 7240 characters.
    const qsizetype characters = qsizetype(kilobytes * 1024);
    // The matter number keeps four digits of the index, so index 123456 gives 3456.
    const QString matter = QStringLiteral("Matter M-%1-%2 %3 v %4")
                               .arg(modifiedDate.year())
                               .arg(index % 10000, 4, 10, QLatin1Char('0'))
                               .arg(client, opponent);

    DocumentRecord record;
    record.rootPath = rootPath;
    record.path = folder + u'/' + fileName;
    record.fileName = fileName;
    record.fileType = QString::fromLatin1(kind.extension).toUpper();
    // Every file on a real volume has identifiers, and a new document that has them makes
    // the store look for a row it could have been renamed from.
    record.volumeIdentifier = QStringLiteral("bench-volume");
    // Unique per index, as the file name's number is.
    record.fileIdentifier = QString::number(1'000'000 + index);
    record.modifiedAt = modifiedAt;
    // Changes with the index and the modified second.
    record.fingerprint = QStringLiteral("%1-%2").arg(index).arg(qint64(modifiedAt));
    record.parserVersion = QString::fromLatin1(kind.extension) + QStringLiteral("-v1");
    // Both times are the newest time, so every document looks indexed and seen just now.
    record.lastIndexedAt = newest;
    record.lastSeenAt = newest;

    IndexedDocumentMutation mutation;
    // One file in a hundred could not be read: it is kept, without text, as failed.
    if (random() % 100 == 0) {
        record.extractionStatus = ExtractionStatus::failed;
        record.errorMessage = QStringLiteral("The file could not be read.");
        record.size = qint64(characters * kind.bytesPerTextByte);
    } else {
        // Only xlsx files get tab-separated rows instead of prose.
        const bool tabular = QLatin1String(kind.extension) == QLatin1String("xlsx");
        mutation.text = documentText(random, characters, tabular, matter);
        for (const RareWord &rare : rareWords) {
            if (std::uniform_real_distribution<double>(0, 1)(random) < rare.chance) {
                // Finds the first space at or after a random position; inserting just after it
                // keeps the word whole, and with no space left it goes at the end.
                const qsizetype at = mutation.text.indexOf(u' ', qsizetype(random() % quint64(mutation.text.size())));
                mutation.text.insert(at < 0 ? mutation.text.size() : at + 1, utf8(rare.word) + u' ');
            }
        }
        // Size follows the final text, rare words included.
        record.size = qint64(double(mutation.text.size()) * kind.bytesPerTextByte);
    }
    mutation.document = record;
    mutation.pendingDeepOCR = false;
    return IndexPersistenceOperation::upsert(std::move(mutation));
}

// Throws if the database file already exists or the folder cannot be made; make builds each
// document, and progress may be empty.
GenerationReport generate(const QString &folder, int count, const std::function<void(int)> &progress,
                          const DocumentMaker &make)
{
    const QString path = databasePath(folder);
    if (QFileInfo::exists(path))
        throw std::runtime_error((path + QStringLiteral(" already exists; remove it or choose another folder."))
                                     .toStdString());
    if (!QDir().mkpath(folder))
        throw std::runtime_error((QStringLiteral("Cannot create ") + folder).toStdString());

    // Builds the vocabulary before the clock starts, so its one-time cost stays out of the timed
    // figure.
    vocabulary();
    const double newest = double(QDateTime::currentSecsSinceEpoch());
    SQLiteIndexStore store(path, false);
    // Registers both roots with fresh ids before any document is written.
    for (const QString &root : {documentsRoot, downloadsRoot}) {
        IndexRoot indexRoot;
        indexRoot.id = QUuid::createUuid();
        indexRoot.path = root;
        indexRoot.lastScanAt = newest;
        store.upsertRoot(indexRoot);
    }

    GenerationReport report;
    const auto start = std::chrono::steady_clock::now();
    // Each batch covers the indices first up to the count or first plus 20, whichever is smaller.
    for (int first = 0; first < count; first += batchSize) {
        QList<IndexPersistenceOperation> batch;
        for (int index = first; index < std::min(count, first + batchSize); ++index) {
            batch.append(make(index, newest));
            // make must return an upsert: std::get throws std::bad_variant_access for any other
            // operation.
            report.textBytes += std::get<IndexPersistenceOperation::Upsert>(batch.back().operation)
                                    .mutation.text.toUtf8()
                                    .size();
        }
        store.apply(batch);
        report.documents += int(batch.size());
        // Batches of 20 land exactly on each thousand, so progress is reported every 1000
        // documents and once more at the end.
        if (progress && (report.documents % 1000 == 0 || report.documents == count))
            progress(report.documents);
    }
    // The time covers building the documents as well as applying them, but not creating the store
    // or the roots.
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}
