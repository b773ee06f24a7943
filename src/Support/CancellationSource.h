#pragma once

#include "Support/CancellationToken.h"

#include <memory>

// Owns the right to cancel. Copies share one flag; every token handed out views it.
class CancellationSource {
public:
    CancellationSource();

    CancellationToken token() const { return CancellationToken(m_state); }
    // Sets the flag and runs the registered callbacks on this thread. Idempotent.
    void cancel() const;
    bool isCancelled() const noexcept;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};
