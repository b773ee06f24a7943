#include "Common/TemporaryFolder.h"
#include "DocumentFixtures.h"
#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/SearchQueryPlan.h"
#include "Store/BooleanSearchBundle.h"
#include "Store/SQLiteIndexStore.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <random>

// A word typed bare counts as a complete word only where a document holds it as written.
// The held search looks for the written words only in the documents its first pages need;
// the designed statements look in every match. Both must give the same pages, on an
// archive where many documents hold other forms of the words' stems, more often and more
// recently than those that hold the words themselves.
namespace {

constexpr double day = 86400;

class WrittenWordRankingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
        s_folder = std::make_unique<TemporaryFolder>();
        std::mt19937 random(20261213);
        const auto below = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
        const auto pick = [&](const QStringList &words) { return words[below(int(words.size()))]; };
        const QStringList filler = {QStringLiteral("report"), QStringLiteral("week"),   QStringLiteral("tenant"),
                                    QStringLiteral("server"), QStringLiteral("Zürich"), QStringLiteral("budget"),
                                    QStringLiteral("note"),   QStringLiteral("plan"),   QStringLiteral("the")};
        const QStringList stemForms
            = {QStringLiteral("downloads"), QStringLiteral("Downloading"), QStringLiteral("downloaded"),
               QStringLiteral("download"),  QStringLiteral("managers"),    QStringLiteral("managing"),
               QStringLiteral("Management"), QStringLiteral("Müllers"),    QStringLiteral("MULLERS")};
        const QStringList written = {QStringLiteral("downloader"), QStringLiteral("Downloader"),
                                     QStringLiteral("manager"),    QStringLiteral("MÜLLER"),
                                     QStringLiteral("Muller"),     QStringLiteral("downloader-manager")};
        const QStringList names = {QStringLiteral("notes"),      QStringLiteral("downloader"),
                                   QStringLiteral("Downloads"),  QStringLiteral("manager draft"),
                                   QStringLiteral("final plan"), QStringLiteral("report")};
        // Ages away from the recency tiers' edges, so that the clock moving between the two
        // stores' visits cannot move a document from one tier to another.
        const double ages[] = {0.5, 3.5, 12.5, 45.5, 200.5, 900.5};
        QList<IndexPersistenceOperation> batch;
        for (int number = 0; number < documents; ++number) {
            QStringList words;
            const int length = 6 + below(30);
            // Most documents hold only other forms of the stems, many times over; one in
            // eight also holds a word as written, once or twice.
            for (int word = 0; word < length; ++word)
                words.append(below(3) == 0 ? pick(stemForms) : pick(filler));
            if (below(8) == 0) {
                for (int copy = 0; copy <= below(2); ++copy)
                    words.insert(below(int(words.size())), pick(written));
            }
            DocumentRecord record = documentAt(QStringLiteral("/home/ana"), QStringLiteral("/home/ana/") + pick(names)
                                                   + u' ' + QString::number(number) + QStringLiteral(".txt"));
            record.modifiedAt = now - ages[below(int(std::size(ages)))] * day;
            record.fileType = below(4) == 0 ? QStringLiteral("PDF") : QStringLiteral("TXT");
            batch.append(upsertOf(record, words.join(u' ') + u'.'));
        }
        // Words whose tokens the index of written words could see otherwise than the check
        // that reads the texts: folds to other letters (a ligature, a sharp s, a final
        // sigma, a decomposed diacritic), apostrophes, hyphens, underscores and digits
        // beside a word, letters of other scripts, CJK runs, and each at the start or the
        // end of a text or in a file name. Each group's documents all match its words, half
        // of them PDFs, so that its pages are full with the type filter too, and most hold
        // only other forms of them.
        struct Group {
            QStringList written;
            QStringList others;
        };
        const Group groups[] = {
            {{QStringLiteral("\uFB01le"), QStringLiteral("FILE"), QStringLiteral("File")},
             {QStringLiteral("files"), QStringLiteral("filed"), QStringLiteral("filing")}},
            {{QStringLiteral("Stra\u00DFe"), QStringLiteral("STRASSE"), QStringLiteral("strasse")},
             {QStringLiteral("strasses"), QStringLiteral("strassed"), QStringLiteral("stra\u00DFe")}},
            {{QStringLiteral("\u03BF\u03B4\u03CC\u03C2"), QStringLiteral("\u039F\u0394\u039F\u03A3"),
              QStringLiteral("\u039F\u03B4\u03CC\u03C2")},
             {QStringLiteral("\u03BF\u03B4\u03BF\u03C3"), QStringLiteral("\u03BF\u03B4\u03BF\u03B9")}},
            {{QStringLiteral("Mu\u0308llers"), QStringLiteral("M\u00DCLLERS"), QStringLiteral("mullers")},
             {QStringLiteral("Muller"), QStringLiteral("m\u00FCller")}},
            {{QStringLiteral("recorder's"), QStringLiteral("recorder\u2019s"), QStringLiteral("co-recorder"),
              QStringLiteral("recorder_v2"), QStringLiteral("l'recorder")},
             {QStringLiteral("recorder2"), QStringLiteral("recorder\u03A9"), QStringLiteral("recorders"),
              QStringLiteral("recording"), QStringLiteral("_recorders_")}},
            {{QStringLiteral("x86"), QStringLiteral("X86-64"), QStringLiteral("x86_64")},
             {QStringLiteral("x86s"), QStringLiteral("x86\u00E9")}},
            {{QStringLiteral("\u6771\u4EAC"), QStringLiteral("\u6771\u4EAC\u3002")},
             {QStringLiteral("\u6771\u4EAC\u90FD"), QStringLiteral("\u6771")}},
        };
        int groupDocument = 0;
        for (const Group &group : groups) {
            for (int number = 0; number < 32; ++number, ++groupDocument) {
                // Every one holds "ledger", so that a search for a group's word and it has
                // full pages too.
                QStringList words = {QStringLiteral("ledger")};
                const int length = 3 + below(6);
                for (int word = 0; word < length; ++word)
                    words.insert(below(int(words.size()) + 1), pick(filler));
                for (int copy = 0; copy <= below(3); ++copy)
                    words.insert(below(int(words.size()) + 1), pick(group.others));
                // The written form is at the start, inside or at the end of the text, or in
                // the file name only, or nowhere.
                const QString form = pick(group.written);
                QString name = pick(names);
                switch (number % 5) {
                case 0:
                    words.prepend(form);
                    break;
                case 1:
                    words.insert(below(int(words.size()) + 1), form);
                    break;
                case 2:
                    words.append(form);
                    break;
                case 3:
                    name = form + u' ' + name;
                    break;
                default:
                    break;
                }
                DocumentRecord record
                    = documentAt(QStringLiteral("/home/ana"), QStringLiteral("/home/ana/") + name + QStringLiteral(" g")
                                     + QString::number(groupDocument) + QStringLiteral(".txt"));
                record.modifiedAt = now - ages[below(int(std::size(ages)))] * day;
                record.fileType = number % 2 == 0 ? QStringLiteral("PDF") : QStringLiteral("TXT");
                batch.append(upsertOf(record, words.join(u' ')));
            }
        }
        SQLiteIndexStore(databasePath(), false).apply(batch);
        s_held = std::make_unique<SQLiteIndexStore>(databasePath(), true);
        // The walks that look for the words are split into ranges read at once, as over a
        // large index.
        s_held->setDocumentsPerReadRange(100);
        s_designed = std::make_unique<SQLiteIndexStore>(databasePath(), true);
        s_designed->setSearchesAsDesigned(true);
    }
    static void TearDownTestSuite()
    {
        s_held.reset();
        s_designed.reset();
        s_folder.reset();
    }
    static QString databasePath() { return s_folder->filePath(QStringLiteral("archive.sqlite3")); }

    // The first page as the search model asks for it, then later pages of the same search.
    static std::vector<QList<SearchResult>> pages(SQLiteIndexStore &store, const QString &query,
                                                  const SearchResultFilters &filters)
    {
        const SearchQueryPlan plan = SearchQueryPlan::make(query);
        const ResultSortOrder relevance = ResultSortOrder::relevance();
        std::vector<QList<SearchResult>> made;
        made.push_back(store.booleanSearchBundle(plan, filters, filters, pageSize, true, relevance).page);
        made.push_back(store.search(plan, filters, pageSize, pageSize, true, relevance));
        made.push_back(store.search(plan, filters, 3 * pageSize, 6 * pageSize, true, relevance));
        return made;
    }

    static constexpr int documents = 700;
    static constexpr qint64 pageSize = 10;
    static inline std::unique_ptr<TemporaryFolder> s_folder;
    static inline std::unique_ptr<SQLiteIndexStore> s_held;
    static inline std::unique_ptr<SQLiteIndexStore> s_designed;
};

TEST_F(WrittenWordRankingTest, PagesAreThoseOfLookingInEveryMatch)
{
    SearchResultFilters pdf;
    pdf.typeFilters = {QStringLiteral("pdf")};
    const char *const queries[] = {
        "downloader",          "DOWNLOADER",           "manager",
        "downloader manager",  "manager downloader",   "müller",
        "Muller downloads",    "downloads",            "download",
        "downloader OR plan",  "downloader NOT draft", "downloader manager Zürich",
        "downloader*",         "\"downloader\"",       "downloader tenant*",
        "file",                "strasse",              "\u039F\u0394\u039F\u03A3",
        "m\u00FCllers",        "Mullers ledger",       "recorder",
        "recorders",           "recorder ledger",      "x86",
        "ledger x86",          "\u6771\u4EAC",        "file ledger",
    };
    for (const char *query : queries) {
        for (const SearchResultFilters &filters : {SearchResultFilters {}, pdf}) {
            SCOPED_TRACE(std::string(query) + (filters.isEmpty() ? "" : " (PDF)"));
            const std::vector<QList<SearchResult>> expected
                = pages(*s_designed, QString::fromUtf8(query), filters);
            const std::vector<QList<SearchResult>> held = pages(*s_held, QString::fromUtf8(query), filters);
            ASSERT_EQ(expected.front().size(), pageSize);
            for (std::size_t page = 0; page < expected.size(); ++page) {
                SCOPED_TRACE("page " + std::to_string(page + 1));
                ASSERT_EQ(held[page].size(), expected[page].size());
                for (qsizetype place = 0; place < expected[page].size(); ++place) {
                    const SearchResult &a = held[page][place];
                    const SearchResult &b = expected[page][place];
                    ASSERT_TRUE(a == b) << "place " << place << ": " << qPrintable(a.fileName) << " / expected "
                                        << qPrintable(b.fileName);
                }
            }
        }
    }
}

}
