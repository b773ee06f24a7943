#pragma once

#include "Support/CancellationToken.h"

// Makes a token the current one of this thread for the scope's lifetime and restores
// the previous one afterwards. Scopes nest. Never keep one alive across a co_await: the
// thread runs other coroutines while this one is suspended.
class CancellationTokenScope {
public:
    explicit CancellationTokenScope(CancellationToken token);
    ~CancellationTokenScope();
    CancellationTokenScope(const CancellationTokenScope &) = delete;
    CancellationTokenScope &operator=(const CancellationTokenScope &) = delete;

private:
    CancellationToken m_previous;
};
