/*
 * A token forwards to its shared state when it has one. A stateless token reports not cancelled
 * and registers nothing. Each thread also keeps one current token in a thread-local slot.
 */
#include "Support/CancellationToken.h"

#include "Support/CancellationError.h"
#include "Support/CancellationState.h"

#include <utility>

namespace {
// The slot starts default-constructed, so a thread outside any scope sees a token that never
// cancels.
thread_local CancellationToken t_currentToken;
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state))
{
}

bool CancellationToken::isCancelled() const noexcept
{
    return m_state && m_state->isCancelled();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state)
        return {};
    const std::uint64_t id = m_state->add(std::move(callback));
    // Id 0 means the callback already ran here, so an empty registration is returned and there is
    // nothing to remove later.
    return id == 0 ? CancellationRegistration() : CancellationRegistration(m_state, id);
}

CancellationToken CancellationToken::current() noexcept
{
    // This returns a copy. Only CancellationTokenScope writes the slot, through currentSlot().
    return t_currentToken;
}

CancellationToken &CancellationToken::currentSlot() noexcept
{
    return t_currentToken;
}
