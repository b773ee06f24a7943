#pragma once

#include <QString>

#include <array>
#include <optional>

// The eight topics of the help guide, in the order they are listed. A topic's raw value is
// its name as written here; it identifies the topic in the help content and to assistive
// technology ("help.gettingStarted").
enum class HelpTopic {
    gettingStarted,
    searching,
    results,
    previews,
    indexing,
    settings,
    shortcuts,
    troubleshooting,
};

inline constexpr std::array<HelpTopic, 8> allHelpTopics {
    HelpTopic::gettingStarted, HelpTopic::searching, HelpTopic::results,  HelpTopic::previews,
    HelpTopic::indexing,       HelpTopic::settings,  HelpTopic::shortcuts, HelpTopic::troubleshooting,
};

QString rawValue(HelpTopic topic);
// The topic whose raw value is exactly `raw` (case included), or none.
std::optional<HelpTopic> helpTopicFromRawValue(QStringView raw);
