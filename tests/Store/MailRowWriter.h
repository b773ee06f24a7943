#pragma once

#include "Store/SQLiteConnection.h"

#include <QList>
#include <QString>

struct MailMessage;

// Writes cached messages of the retired mail feature straight into a store's database, as
// the feature did before it was retired: nothing in the store writes messages any more.
// Foreign keys are enforced, so a message's account must exist first.
class MailRowWriter {
public:
    explicit MailRowWriter(const QString &databasePath);

    // The message row (its own id is ignored) and, unless withText is false, its full-text
    // row of subject, sender, body and recipients. Returns the new row's id.
    qint64 insert(const MailMessage &message, bool withText = true) const;
    // All in one transaction; the ids in order.
    QList<qint64> insertAll(const QList<MailMessage> &messages) const;

private:
    qint64 insertRow(const MailMessage &message, bool withText) const;

    SQLiteConnection m_connection;
};
