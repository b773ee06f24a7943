#pragma once

#include "Store/SQLiteConnection.h"

#include <QString>

#include <optional>

// One document as the tests store it. The name and type come from the path unless given;
// modifiedAtText stores text in place of the date, as a damaged or foreign row would.
struct DocumentRow {
    QString path;
    std::optional<QString> fileType {};
    double modifiedAt = 1'700'000'000;
    std::optional<QString> modifiedAtText {};
    qint64 size = 0;
    QString status = QStringLiteral("indexed");
    QString parserVersion = QStringLiteral("v1");
    std::optional<QString> errorMessage {};
    bool pendingDeepOCR = false;
    // The stored text, written to the full-text table when present.
    std::optional<QString> content {};
    // Page-map JSON, stored as it is (so damaged maps can be written too).
    std::optional<QString> pageMap {};
};

// Writes document rows straight into a store's database, over a connection of its own,
// including rows that the store itself would never write.
class DocumentRowWriter {
public:
    explicit DocumentRowWriter(const QString &databasePath);

    // Returns the new row's id.
    qint64 insert(const DocumentRow &row) const;

private:
    SQLiteConnection m_connection;
};
