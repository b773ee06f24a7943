#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// A plain SQLite connection, independent of the store, for building fixture databases
// (older schema versions, damaged files) and for looking at what the store wrote.
class RawDatabase {
public:
    explicit RawDatabase(const QString &path);
    ~RawDatabase();
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    sqlite3 *handle() const { return m_db; }
    // Throws std::runtime_error with SQLite's message.
    void execute(const QString &sql) const;
    // The first column of the first row as an integer; throws when there is no row.
    qint64 integer(const QString &sql) const;
    // The first column of every row as text.
    QStringList texts(const QString &sql) const;

private:
    sqlite3 *m_db = nullptr;
};
