#pragma once

#include "App/Help/HelpContent.h"

#include <QList>
#include <QString>
#include <QStringList>

// The help guide as the help window shows and searches it: the help content with the
// application's key bindings as the rows of its shortcut section.
//
// The help search splits a query at white space into terms, taken as they stand (no
// quoting, operators or punctuation rules), and compares them with the query layer's
// case and diacritic folding on both sides, anywhere inside words.
class HelpGuide {
public:
    explicit HelpGuide(QList<HelpShortcutBinding> bindings = {},
                       const HelpContent &content = HelpContent::bundled());

    QString title(HelpTopic topic) const { return m_content.topic(topic).title; }
    QString subtitle(HelpTopic topic) const { return m_content.topic(topic).subtitle; }
    QString symbolName(HelpTopic topic) const { return m_content.topic(topic).symbolName; }
    QList<HelpSection> sections(HelpTopic topic) const;

    // Whether every term of the query is found in the topic's title, subtitle or sections,
    // not necessarily in the same one. A query without terms matches every topic.
    bool matches(HelpTopic topic, const QString &query) const;
    // The line shown under a matching topic: the title and text of the first section that
    // holds any of the terms, or the topic's subtitle when none does.
    QString searchExcerpt(HelpTopic topic, const QString &query) const;
    // The topics that match the query trimmed, in topic order.
    QList<HelpTopic> matchingTopics(const QString &query) const;

    static QStringList terms(const QString &query);

private:
    const HelpContent &m_content;
    QList<HelpShortcut> m_shortcuts;
};
