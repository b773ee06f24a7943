#pragma once

#include "FtsTestDatabase.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// Runs one statement that yields one value and reports SQLite's primary result code
// alongside it, so that tests can see a custom function fail a statement.
struct StatementOutcome {
    int code = 0;
    QVariant value;
};

StatementOutcome runSingleValue(const FtsTestDatabase &database, const QString &sql, const QStringList &bindings);
