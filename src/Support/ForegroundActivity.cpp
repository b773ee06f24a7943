/*
 * Stores and tests the last-activity stamp under the mutex; a stamp at 10 s counts at 12.9 s but
 * not at 13 s.
 */
#include "Support/ForegroundActivity.h"

void ForegroundActivity::record(BootClock::time_point when)
{
    std::lock_guard lock(m_mutex);
    m_lastActivity = when;
}

bool ForegroundActivity::isRecent(BootClock::time_point now) const
{
    std::lock_guard lock(m_mutex);
    return m_lastActivity && now - *m_lastActivity < recentWindow;
}
