#pragma once

#include <cstdint>
#include <memory>

namespace detail {
class CancellationState;
}

// Keeps a cancellation callback registered for as long as it lives. Destroying it
// unregisters the callback; when the callback is running on another thread at that
// moment, the destructor waits until it has returned, so the callback may use anything
// that outlives the registration.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id);
    CancellationRegistration(CancellationRegistration &&other) noexcept;
    CancellationRegistration &operator=(CancellationRegistration &&other) noexcept;
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;
    ~CancellationRegistration();

    // Unregisters now (with the destructor's waiting rule); later calls do nothing.
    void reset();

private:
    std::shared_ptr<detail::CancellationState> m_state;
    std::uint64_t m_id = 0;
};
