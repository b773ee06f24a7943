#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class SQLiteConnection;
class SQLiteStatement;
struct SearchResult;
struct SearchResultFilters;

// The facts of every document row that the search statements read for each match (path,
// name, type, date, size, whether it is searchable), held in memory so that counting, tallying,
// filtering and ordering thousands of matches reads no row. The facts stand for the rows
// as of the search content version they were read at.
//
// Each fact is read with the storage class SQL would see. A row whose values SQL would
// compare in ways these facts do not (a date that is not a number, a name or type that is
// not text) is noted instead, and while any is, the facts are not regular and searches
// read the rows through SQL.
class SearchDocumentFacts {
public:
    struct Fact {
        qint64 id = 0;
        QByteArray path;
        QByteArray fileName;
        QByteArray fileType;
        // With ASCII letters lower-cased, as SQLite's LOWER and LIKE fold them. The paths
        // and names, folded or not, may be views into the facts' own storage: they live as
        // long as the facts, and are not to be kept beyond them.
        QByteArray foldedPath;
        QByteArray foldedFileName;
        QByteArray foldedFileType;
        // bigramsOf(foldedFileName) and bigramsOf(foldedPath): a name or path without
        // every bit of a text's pairs does not hold that text, and most are told so
        // without a search.
        quint64 fileNameBigrams = 0;
        quint64 pathBigrams = 0;
        // The upper-case type, as an index into upperCaseTypes().
        int typeIndex = 0;
        double modifiedAt = 0;
        // As a result row reads it: an integer size, else 0.
        qint64 size = 0;
        bool searchable = false;
    };

    // Brings the facts to the rows as of the content version, when it differs from the one
    // they were read at: only the rows that search_document_changes names as changed since
    // the facts were read, or every row when that log is missing or no longer reaches back
    // that far.
    void refresh(const SQLiteConnection &connection, qint64 contentVersion);
    // Runs read(connection, part) once for each of `parts` parts, all at once: part 0 on
    // the connection the facts are refreshed with, within its read transaction, each
    // other on a connection of its own.
    using PartRunner
        = std::function<void(int parts, const std::function<void(const SQLiteConnection &, int part)> &read)>;
    // The same, reading every row, when that is needed, in up to maxParts ranges of ids at
    // once, each of at least rowsPerPart rows.
    void refresh(const SQLiteConnection &connection, qint64 contentVersion, int maxParts, qsizetype rowsPerPart,
                 const PartRunner &runner);
    // Reads ahead, for the content version, the part of about rowsPerPart rows that comes
    // next of a read of every row, one part a call, split in up to maxParts pieces read at
    // once: true while parts are left. A refresh
    // meanwhile reads the parts left itself, split as a full read is. Either way the
    // parts read earlier are brought to the rows of the last moment from the log of
    // changes, so the facts are those one read of every row then gives. Facts read before
    // are brought to the version in one call, as a refresh brings them; so is an index
    // without that log.
    bool readAheadPart(const SQLiteConnection &connection, qint64 contentVersion, qsizetype rowsPerPart,
                       int maxParts = 1, const PartRunner &runner = {});
    bool isRegular() const { return m_irregular.isEmpty(); }

    // Ascending by id.
    const std::vector<Fact> &all() const { return m_facts; }
    const Fact *find(qint64 id) const;
    // Each distinct type as UPPER gives it (ASCII letters only), in no order.
    const QList<QByteArray> &upperCaseTypes() const { return m_upperCaseTypes; }

    // The conditions of a filter set as DocumentFilterQuery's statements decide them, made
    // ready once for the many facts they test.
    class Filter {
    public:
        explicit Filter(const SearchResultFilters &filters);
        bool passes(const Fact &fact) const;

    private:
        QList<QByteArray> m_fileNameTerms;
        QList<quint64> m_fileNameTermBigrams;
        std::optional<double> m_dateFrom;
        std::optional<double> m_dateTo;
        QList<QByteArray> m_typeFilters;
        QList<QByteArray> m_excludedTypes;
        QList<QByteArray> m_allowedTypes;
        std::optional<std::pair<QByteArray, QByteArray>> m_pathAndFolder;
        QList<QByteArray> m_pathTerms;
        QList<quint64> m_pathTermBigrams;
    };

    // The result the fact's row gives in a result listing (SearchResultRow): a row whose
    // facts are held fits the listing's rule.
    static SearchResult resultOf(const Fact &fact);

    // SQLite's LOWER without ICU: ASCII letters only.
    static QByteArray foldedASCII(const QByteArray &text);
    // Whether text holds part, byte for byte, as instr() finds it.
    static bool contains(QByteArrayView text, QByteArrayView part);
    // One bit, of 64, for each pair of adjacent bytes of the text with ASCII letters
    // folded: when a folded text holds a folded part, every bit of the part's pairs is
    // among the text's.
    static quint64 bigramsOf(QByteArrayView text);
    // Whether a fact's folded name holds part (folded), as contains() finds it.
    static bool nameHolds(const Fact &fact, QByteArrayView part, quint64 partBigrams);
    // The same of its folded path.
    static bool pathHolds(const Fact &fact, QByteArrayView part, quint64 partBigrams);

private:
    void readAll(const SQLiteConnection &connection);
    // readAll in up to maxParts parts at once; false, with nothing read, when the rows are
    // too few to split or a part's read transaction saw another moment of the index than
    // the refresh's (latestChange, the change log's last entry, tells them apart).
    bool readAllInParts(const SQLiteConnection &connection, int maxParts, qsizetype rowsPerPart,
                        const PartRunner &runner, std::optional<qint64> latestChange);
    // Reads the rows a read ahead has not reached yet, in up to maxParts parts at once,
    // each of at least rowsPerPart rows.
    void readRestAhead(const SQLiteConnection &connection, int maxParts, qsizetype rowsPerPart,
                       const PartRunner &runner);
    // Drops every fact and the texts they view.
    void forgetAll();
    // Reads the rows of ids from first to last into facts that hold nothing yet, which
    // reserve room for about `rows` rows.
    void readRange(const SQLiteConnection &connection, std::optional<std::pair<qint64, qint64>> ids, qint64 rows);
    // Takes over the facts a part read, with their texts, after those already held.
    void absorb(SearchDocumentFacts &&part);
    // Reads the rows of the ids again; an id without a row loses its fact.
    void readAgain(const SQLiteConnection &connection, const std::vector<qint64> &ids);
    // Where a fully read row's path and name went in the blocks below; a folded text at −1
    // is the text itself, which had no capitals.
    struct TextPlaces {
        qsizetype path = 0;
        qsizetype pathLength = 0;
        qsizetype fileName = 0;
        qsizetype fileNameLength = 0;
        qsizetype foldedPath = -1;
        qsizetype foldedFileName = -1;
    };
    // The fact of the current row, or none for a row noted as irregular. With places, the
    // row's path and name go to the blocks, and their places are appended there, for
    // viewFullReadTexts() to make the fact's views once every row is in.
    std::optional<Fact> factOf(const SQLiteStatement &statement, std::vector<TextPlaces> *places = nullptr);
    void viewFullReadTexts(const std::vector<TextPlaces> &places);

    std::vector<Fact> m_facts;
    QList<QByteArray> m_upperCaseTypes;
    QHash<QByteArray, int> m_typeIndexes;
    // The types as rows spell them, with what a fact keeps of each: a few spellings repeat
    // over every row, so their facts share one copy instead of each making its own.
    struct SpelledType {
        QByteArray fileType;
        QByteArray foldedFileType;
        int typeIndex = 0;
    };
    std::vector<SpelledType> m_spelledTypes;
    // The paths and names of the facts of the last full read, and the folded forms of those
    // with capitals, one after another in id order, which those facts view. A full read
    // then allocates a few blocks instead of several texts per row, and ranking a large
    // match, which reads the name of every member (a folder filter, its path), streams
    // them from memory where texts scattered over the heap cost a cache miss each. Facts
    // read again later hold their own copies; the bytes of the facts they replace stay
    // until the next full read.
    QByteArray m_paths;
    QByteArray m_fileNames;
    QByteArray m_foldedPaths;
    QByteArray m_foldedFileNames;
    // The same blocks of the parts of a full read made in parts.
    std::vector<QByteArray> m_partBlocks;
    QSet<qint64> m_irregular;
    std::optional<qint64> m_contentVersion;
    // The last entry of search_document_changes the facts include.
    std::optional<qint64> m_lastChange;
    // A read of every row made a part at a time: the log's last entry before the first
    // part was read, and the ids, in parts of about `span` ids, from `next` on up to the
    // largest then.
    struct AheadRead {
        qint64 lastChange = 0;
        qint64 next = 0;
        qint64 last = 0;
        qint64 span = 1;
    };
    std::optional<AheadRead> m_ahead;
};
