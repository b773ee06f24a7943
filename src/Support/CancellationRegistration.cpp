/*
 * A move-only handle that unregisters one callback id from a shared cancellation state. A move
 * hands the id over and empties the source, so only one object ever removes a given registration.
 */
#include "Support/CancellationRegistration.h"

#include "Support/CancellationState.h"

#include <utility>

CancellationRegistration::CancellationRegistration(std::shared_ptr<detail::CancellationState> state,
                                                   std::uint64_t id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancellationRegistration::CancellationRegistration(CancellationRegistration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationRegistration &CancellationRegistration::operator=(CancellationRegistration &&other) noexcept
{
    if (this != &other) {
        // The registration held now is dropped first, which may wait for its running callback,
        // before this object takes over the other one.
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration()
{
    reset();
}

void CancellationRegistration::reset()
{
    // The state is null after default construction, a move, or an earlier reset. Id 0, which add()
    // returns for a callback that already ran, is ignored by remove().
    if (m_state)
        m_state->remove(m_id);
    m_state.reset();
    m_id = 0;
}
