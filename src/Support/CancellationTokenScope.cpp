/*
 * Swaps the given token into the thread's current slot and keeps the previous token. The
 * destructor puts the previous token back, so nested scopes restore each outer token in turn.
 */
#include "Support/CancellationTokenScope.h"

#include <utility>

CancellationTokenScope::CancellationTokenScope(CancellationToken token)
    : m_previous(std::exchange(CancellationToken::currentSlot(), std::move(token)))
{
}

CancellationTokenScope::~CancellationTokenScope()
{
    CancellationToken::currentSlot() = std::move(m_previous);
}
