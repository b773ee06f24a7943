#pragma once

#include "App/Help/HelpSection.h"
#include "App/Help/HelpTopic.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The fixed text of the help guide, compiled in as the resource ":/veltora/HelpContent.json"
// and read once: each topic's title, subtitle, symbol and sections. One section of the
// content stands for the application's key bindings; its shortcut rows are left to
// HelpGuide, which is given the bindings by whoever opens the help.
class HelpContent {
public:
    struct Topic {
        QString title;
        QString subtitle;
        QString symbolName;
        QList<HelpSection> sections;
        // The section whose shortcuts are the application's key bindings, if any.
        std::optional<qsizetype> keyBindingsSection;
    };

    // The content compiled into the application, parsed on first use.
    static const HelpContent &bundled();
    // Content in the resource's format; none when the JSON is malformed or misses a topic,
    // with the reason in `problem`.
    static std::optional<HelpContent> parse(const QByteArray &json, QString *problem = nullptr);

    const Topic &topic(HelpTopic topic) const { return m_topics[std::size_t(topic)]; }

private:
    std::array<Topic, allHelpTopics.size()> m_topics;
};
