#pragma once

#include "Support/CancellationRegistration.h"

#include <functional>
#include <memory>

namespace detail {
class CancellationState;
}

// A cheap, copyable view of one cancellation flag. Cancellation is cooperative: the
// flag only says "stop"; work notices it at its own checks and at cancellable waits.
// A default-constructed token is never cancelled.
//
// Each thread has a current token (CancellationTokenScope sets it). Code that cannot
// receive a token as an argument — SQLite's progress handler, FTS5 functions, libxml2
// and curl callbacks — reads CancellationToken::current() instead.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const noexcept;
    // Throws CancellationError when the flag is set.
    void throwIfCancelled() const;
    // False for a token that can never be cancelled (the default one).
    bool canBeCancelled() const noexcept { return m_state != nullptr; }

    // Runs callback once when the flag is set, on the cancelling thread; at once, on this
    // thread, when it is already set. The callback stays registered while the returned
    // object lives. It must be quick and must not block: it runs inside cancel().
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const;

    static CancellationToken current() noexcept;

    // Identity: two tokens are equal when they view the same flag.
    friend bool operator==(const CancellationToken &, const CancellationToken &) = default;

private:
    friend class CancellationSource;
    friend class CancellationTokenScope;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);
    static CancellationToken &currentSlot() noexcept;

    std::shared_ptr<detail::CancellationState> m_state;
};
