#pragma once

#include "Model/FileTypeGroup.h"

#include <QObject>
#include <QSet>
#include <QString>

class AppPreferences;

// Which file-type groups the person has switched on, kept in the settings store under
// "veltora.enabledFileTypeGroups" (raw bytes: the UTF-8 JSON array of the groups' texts).
// Documents are always on. Texts that name no group are kept and written back, so a
// newer build's group survives a run of this one, but they enable nothing.
// Lives on the main thread and is only touched there.
class FileTypePreferences : public QObject {
    Q_OBJECT

public:
    static const QString settingsKey;

    // Loads from `store`, which outlives this object. Loading writes nothing back: a first
    // launch stores nothing until the person changes a switch.
    explicit FileTypePreferences(AppPreferences &store, QObject *parent = nullptr);

    const QSet<QString> &enabledGroups() const { return m_enabledGroups; }
    // Observers hear of every assignment; the store is written only when the set changed.
    void setEnabledGroups(QSet<QString> groups);

    bool isEnabled(FileTypeGroup group) const;
    // Documents cannot be switched off; switching them does nothing.
    void setEnabled(bool enabled, FileTypeGroup group);

    // The extensions of documents and of every enabled group.
    QSet<QString> enabledExtensions() const;

signals:
    void enabledGroupsChanged(const QSet<QString> &enabledGroups);

private:
    void store() const;

    AppPreferences &m_store;
    QSet<QString> m_enabledGroups;
};
