#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

#include <optional>
#include <utility>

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
        QByteArray path;
        QByteArray fileName;
        QByteArray fileType;
        double modifiedAt = 0;
        bool searchable = false;
    };

    // Reads every document row again when the content version differs from the one the
    // facts were read at.
    void refresh(const SQLiteConnection &connection, qint64 contentVersion);
    bool isRegular() const { return m_irregular.isEmpty(); }
    std::optional<qint64> contentVersion() const { return m_contentVersion; }

    const Fact *find(qint64 id) const
    {
        const auto fact = m_facts.constFind(id);
        return fact == m_facts.cend() ? nullptr : &*fact;
    }
    const QHash<qint64, Fact> &all() const { return m_facts; }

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

    // SQLite's LIKE '%needle%' with ASCII letters folded: whether the text holds the needle.
    static bool containsFoldingASCII(const QByteArray &text, const QByteArray &needle);
    // SQLite's LOWER without ICU: ASCII letters only.
    static QByteArray lowerASCII(const QByteArray &text);

private:
    QHash<qint64, Fact> m_facts;
    QSet<qint64> m_irregular;
    std::optional<qint64> m_contentVersion;
};
