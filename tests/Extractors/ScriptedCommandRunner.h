#pragma once

#include "Support/CommandRunning.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

// A CommandRunning that answers by executable path from a script, and records every call.
// Executables without a script entry fail like a tool that exits with status 1.
class ScriptedCommandRunner final : public CommandRunning {
public:
    struct Call {
        QString executable;
        QStringList arguments;
        double timeout;
    };
    // Returns the tool's output or throws its failure.
    using Reply = std::function<QByteArray(const QStringList &arguments)>;

    void answer(const QString &executable, QByteArray output);
    void fail(const QString &executable, std::exception_ptr error);
    void reply(const QString &executable, Reply reply);

    QByteArray run(const QString &executable, const QStringList &arguments, double timeout) const override;

    std::vector<Call> calls() const;
    // The executables run, in order.
    QStringList executables() const;

private:
    QHash<QString, Reply> m_replies;
    mutable QMutex m_mutex;
    mutable std::vector<Call> m_calls;
};
