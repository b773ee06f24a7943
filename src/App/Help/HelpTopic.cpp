/*
 * Maps help topics to and from their raw string names. helpTopicFromRawValue works by asking
 * rawValue for each entry of allHelpTopics, so a topic can be found only if it appears in both the
 * switch and the array.
 */
#include "App/Help/HelpTopic.h"

QString rawValue(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::gettingStarted:
        return QStringLiteral("gettingStarted");
    case HelpTopic::searching:
        return QStringLiteral("searching");
    case HelpTopic::results:
        return QStringLiteral("results");
    case HelpTopic::previews:
        return QStringLiteral("previews");
    case HelpTopic::indexing:
        return QStringLiteral("indexing");
    case HelpTopic::settings:
        return QStringLiteral("settings");
    case HelpTopic::shortcuts:
        return QStringLiteral("shortcuts");
    case HelpTopic::troubleshooting:
        return QStringLiteral("troubleshooting");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer. The
    // empty string it returns matches no topic in the reverse lookup.
    return {};
}

std::optional<HelpTopic> helpTopicFromRawValue(QStringView raw)
{
    for (HelpTopic topic : allHelpTopics) {
        // The comparison is exact and case-sensitive, so "Searching" finds no topic.
        if (rawValue(topic) == raw)
            return topic;
    }
    return std::nullopt;
}
