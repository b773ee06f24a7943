/*
 * Parses the help JSON into a table of topics and serves the bundled copy. parse fills a fixed
 * array indexed by topic number and records which topics it has seen. It fails on the first
 * unknown id or on any topic left out. bundled parses the resource once and keeps an empty table
 * when that fails.
 */
#include "App/Help/HelpContent.h"

#include "Model/VeltoraResources.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {

// An entry that is not a JSON object reads as an empty object, which gives an example with an
// empty query and note.
QList<HelpExample> parseExamples(const QJsonArray &array)
{
    QList<HelpExample> examples;
    for (const QJsonValue &value : array) {
        const QJsonObject example = value.toObject();
        examples.append({example.value(u"query").toString(), example.value(u"note").toString()});
    }
    return examples;
}

}

std::optional<HelpContent> HelpContent::parse(const QByteArray &json, QString *problem)
{
    // Writes the reason only when the caller passed a place for it; every failure returns nullopt.
    const auto fail = [problem](const QString &reason) -> std::optional<HelpContent> {
        if (problem)
            *problem = reason;
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(error.errorString());

    HelpContent content;
    std::array<bool, allHelpTopics.size()> seen {};
    // When the root is not an object or has no topics array, the loop runs zero times and parse
    // then fails on the first missing topic.
    for (const QJsonValue &value : document.object().value(u"topics").toArray()) {
        const QJsonObject object = value.toObject();
        const QString id = object.value(u"id").toString();
        const std::optional<HelpTopic> topic = helpTopicFromRawValue(id);
        if (!topic)
            return fail(QStringLiteral("unknown help topic \"%1\"").arg(id));
        Topic &entry = content.m_topics[std::size_t(*topic)];
        entry.title = object.value(u"title").toString();
        entry.subtitle = object.value(u"subtitle").toString();
        entry.symbolName = object.value(u"symbol").toString();
        for (const QJsonValue &sectionValue : object.value(u"sections").toArray()) {
            const QJsonObject section = sectionValue.toObject();
            // The index is taken before the append, so it names the section being added; if
            // several sections are flagged, the last one counts.
            if (section.value(u"keyBindings").toBool())
                entry.keyBindingsSection = entry.sections.size();
            // Shortcut rows start empty; HelpGuide fills them for the key-bindings section.
            entry.sections.append({section.value(u"title").toString(), section.value(u"text").toString(),
                                   parseExamples(section.value(u"examples").toArray()), {}});
        }
        seen[std::size_t(*topic)] = true;
    }
    for (HelpTopic topic : allHelpTopics) {
        if (!seen[std::size_t(topic)])
            return fail(QStringLiteral("help topic \"%1\" is missing").arg(rawValue(topic)));
    }
    return content;
}

const HelpContent &HelpContent::bundled()
{
    static const HelpContent content = [] {
        QFile file(VeltoraResources::path(QStringLiteral("HelpContent"), QStringLiteral("json")));
        // Preset so that a file that cannot be opened still has a reason; parse replaces it when
        // the text itself is at fault.
        QString problem = QStringLiteral("the resource is missing");
        if (file.open(QIODevice::ReadOnly)) {
            if (std::optional<HelpContent> parsed = parse(file.readAll(), &problem))
                return *parsed;
        }
        // The content is compiled in; a build without it shows empty topics rather than
        // stopping the application.
        qWarning() << "The help content could not be read:" << problem;
        return HelpContent();
    }();
    return content;
}
