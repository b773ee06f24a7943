#pragma once

#include "Common/TemporaryFolder.h"
#include "Query/SearchQueryPlan.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

struct sqlite3;

// A real SQLite database file in a scratch folder with the index's full-text tables
// ("porter unicode61 remove_diacritics 2"; prefix indexes 2, 3, 4 for documents) and the
// tables that compiled set queries select from, created with the index's own
// statements. veltora_contains_folded is registered; the FTS5 auxiliary functions are
// not, so a suite that needs them registers them on connection() itself.
class FtsTestDatabase {
public:
    FtsTestDatabase();
    ~FtsTestDatabase();
    FtsTestDatabase(const FtsTestDatabase &) = delete;
    FtsTestDatabase &operator=(const FtsTestDatabase &) = delete;

    sqlite3 *connection() const { return m_connection; }
    QString databasePath() const { return m_databasePath; }

    // Inserts a documents row and its full-text row; returns the id. A status other than
    // "indexed" makes the document unsearchable although its text is in the index.
    qint64 addDocument(const QString &content, const QString &fileName = QStringLiteral("document.txt"),
                       const QString &extractionStatus = QStringLiteral("indexed"));
    // Inserts a retired mail record and its full-text row; returns the id.
    qint64 addMail(const QString &subject, const QString &sender, const QString &body,
                   const QString &recipients);

    // Runs statements without results. Throws std::runtime_error with SQLite's message.
    void execute(const QString &sql) const;
    // The first column of every row of a statement, with the texts bound in order.
    QVariantList column(const QString &sql, const QStringList &bindings = {}) const;
    // The ids a compiled set query selects, ascending.
    QList<qint64> ids(const SearchQueryPlan::SQLSetQuery &query) const;

private:
    TemporaryFolder m_folder;
    QString m_databasePath;
    sqlite3 *m_connection = nullptr;
    qint64 m_nextPath = 0;
};
