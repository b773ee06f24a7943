/*
 * Each source creates its own state. Copies share that state through the shared pointer, and
 * cancel and isCancelled forward to it.
 */
#include "Support/CancellationSource.h"

#include "Support/CancellationState.h"

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

void CancellationSource::cancel() const
{
    m_state->cancel();
}

bool CancellationSource::isCancelled() const noexcept
{
    return m_state->isCancelled();
}
