/*
 * Each setter emits its change signal only after storing a value that differs from the current
 * one.
 */
#include "App/Help/HelpNavigation.h"

void HelpNavigation::setTopic(std::optional<HelpTopic> topic)
{
    if (m_topic == topic)
        return;
    m_topic = topic;
    emit topicChanged();
}

void HelpNavigation::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
}
