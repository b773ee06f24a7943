/*
 * Keeps the set of switched-on file-type groups as texts, loaded once from the settings store and
 * written back as a sorted JSON array when the set changes. setEnabled edits a copy and hands it
 * to setEnabledGroups, which stores only on a change but signals observers either way. isEnabled
 * treats documents as on whatever the set holds.
 */
#include "Model/FileTypePreferences.h"

#include "Model/AppPreferences.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>

const QString FileTypePreferences::settingsKey = QStringLiteral("veltora.enabledFileTypeGroups");

namespace {

const QString documents = toString(FileTypeGroup::documents);

// The stored groups, or nothing when the value is absent, not raw bytes, or not a JSON
// array of strings.
std::optional<QSet<QString>> decodedGroups(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    // Parsed without exceptions: the final false turns malformed bytes into a discarded value,
    // which is not an array and so counts as no stored value.
    const nlohmann::json parsed = nlohmann::json::parse(data->constBegin(), data->constEnd(), nullptr, false);
    if (!parsed.is_array())
        return std::nullopt;
    QSet<QString> groups;
    // A single non-string element rejects the whole list, so ["plainText", 3] loads as nothing
    // rather than as plainText alone.
    for (const nlohmann::json &element : parsed) {
        if (!element.is_string())
            return std::nullopt;
        groups.insert(QString::fromStdString(element.get_ref<const std::string &>()));
    }
    return groups;
}

}

FileTypePreferences::FileTypePreferences(AppPreferences &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // An absent or unreadable setting starts from an empty set; documents is then added to
    // whatever was loaded, and nothing is written back.
    m_enabledGroups = decodedGroups(m_store.dataValue(settingsKey)).value_or(QSet<QString>());
    m_enabledGroups.insert(documents);
}

void FileTypePreferences::setEnabledGroups(QSet<QString> groups)
{
    // Compared before the move, because the old set is replaced next.
    const bool changed = groups != m_enabledGroups;
    m_enabledGroups = std::move(groups);
    if (changed)
        store();
    emit enabledGroupsChanged(m_enabledGroups);
}

bool FileTypePreferences::isEnabled(FileTypeGroup group) const
{
    return group == FileTypeGroup::documents || m_enabledGroups.contains(toString(group));
}

void FileTypePreferences::setEnabled(bool enabled, FileTypeGroup group)
{
    if (group == FileTypeGroup::documents)
        return;
    // Works on a copy so that setEnabledGroups can compare the old set with the new one; editing
    // m_enabledGroups in place would make them equal and nothing would be stored.
    QSet<QString> groups = m_enabledGroups;
    if (enabled)
        groups.insert(toString(group));
    else
        groups.remove(toString(group));
    setEnabledGroups(std::move(groups));
}

QSet<QString> FileTypePreferences::enabledExtensions() const
{
    QSet<QString> enabled;
    for (FileTypeGroup group : allFileTypeGroups) {
        if (isEnabled(group))
            enabled.unite(extensions(group));
    }
    return enabled;
}

void FileTypePreferences::store() const
{
    // Sorted only so that the file reads the same after every save; order carries nothing.
    QStringList sorted(m_enabledGroups.cbegin(), m_enabledGroups.cend());
    std::sort(sorted.begin(), sorted.end());
    nlohmann::json array = nlohmann::json::array();
    for (const QString &group : sorted)
        array.push_back(group.toStdString());
    // An indent of -1 gives compact text such as ["email","plainText"], and the replace handler
    // puts a substitute character in place of invalid UTF-8 instead of throwing.
    m_store.setData(settingsKey, QByteArray::fromStdString(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}
