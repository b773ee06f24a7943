#pragma once

#include "App/Help/HelpTopic.h"

#include <QObject>
#include <QString>

#include <optional>

// What the help window shows, shared for the application's whole run by the Help menu's
// commands and the help window: the chosen topic (none until one is chosen) and the text
// of the help search field. A menu command writes a topic and clears the query, so it
// steers a window that is already open; closing the window keeps both.
class HelpNavigation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<HelpTopic> topic READ topic WRITE setTopic NOTIFY topicChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    using QObject::QObject;

    std::optional<HelpTopic> topic() const { return m_topic; }
    void setTopic(std::optional<HelpTopic> topic);

    QString query() const { return m_query; }
    void setQuery(const QString &query);

signals:
    void topicChanged();
    void queryChanged();

private:
    std::optional<HelpTopic> m_topic;
    QString m_query;
};
