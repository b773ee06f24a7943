#pragma once

#include "Support/CommandRunner.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// The real command runner behind a gate the test opens: each run waits there (still
// honouring its cancellation) until release(), then runs the tool for real. So a test can
// act while a conversion is surely under way, without racing the converter.
class HeldCommandRunner final : public CommandRunning {
public:
    QByteArray run(const QString &executable, const QStringList &arguments, double timeout) const override;

    // Opens the gate for every run, now and later.
    void release();
    // How many runs have reached the gate.
    int arrivals() const;

private:
    struct Gate {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int arrivals = 0;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    CommandRunner m_runner;
};
