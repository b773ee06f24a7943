#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

class SQLiteConnection;
struct SearchResultFilters;

// The facts of every document row that the search statements read for each match (path,
// name, type, date, whether it is searchable), held in memory so that counting, tallying,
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
        // With ASCII letters lower-cased, as SQLite's LOWER and LIKE fold them.
        QByteArray foldedPath;
        QByteArray foldedFileName;
        QByteArray foldedFileType;
        // The upper-case type, as an index into upperCaseTypes().
        int typeIndex = 0;
        double modifiedAt = 0;
        bool searchable = false;
    };

    // Reads every document row again when the content version differs from the one the
    // facts were read at.
    void refresh(const SQLiteConnection &connection, qint64 contentVersion);
    bool isRegular() const { return m_irregularRows == 0; }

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
        std::optional<double> m_dateFrom;
        std::optional<double> m_dateTo;
        QList<QByteArray> m_typeFilters;
        QList<QByteArray> m_excludedTypes;
        QList<QByteArray> m_allowedTypes;
        std::optional<std::pair<QByteArray, QByteArray>> m_pathAndFolder;
        QList<QByteArray> m_pathTerms;
    };

    // SQLite's LOWER without ICU: ASCII letters only.
    static QByteArray foldedASCII(const QByteArray &text);

private:
    std::vector<Fact> m_facts;
    QList<QByteArray> m_upperCaseTypes;
    qsizetype m_irregularRows = 0;
    std::optional<qint64> m_contentVersion;
};
