#include "App/AppModel/VeltoraAppModel.h"

#include "App/Search/SearchViewModel.h"
#include "App/Views/Throttle.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/FileTypeGroup.h"
#include "Model/FileTypePreferences.h"

#include <QPointer>

// Five subscriptions. The throttles pass the first change at once and then one change per
// interval carrying the latest value; the two version subscriptions drop repeats before
// the throttle, so an unchanged version never searches twice, and ignore version 0 (the
// empty health). The group subscription skips the value current when it subscribes.
void VeltoraAppModel::bindNestedState(const Throttle::Sleep &sleep)
{
    QPointer<VeltoraAppModel> self(this);
    // The references to the throttles below must survive the later insertions.
    m_throttles.reserve(3);

    // Raw pointers, taken at once: a reference into the list would dangle once it grows.
    Throttle *coordinatorChanged = m_throttles.emplace_back(std::make_unique<Throttle>(coordinatorChangeThrottle, [self] {
        if (self)
            emit self->changed();
    }, sleep)).get();
    for (auto signal : {&IndexCoordinator::rootsChanged, &IndexCoordinator::healthChanged,
                        &IndexCoordinator::folderPermissionRecoveryNeededChanged, &IndexCoordinator::isPausedChanged})
        connect(m_coordinator.get(), signal, this, [throttle = coordinatorChanged] { throttle->notify(); });

    connect(m_fileTypePreferences.get(), &FileTypePreferences::enabledGroupsChanged, this, [this] { emit changed(); });

    Throttle *contentVersion = m_throttles.emplace_back(std::make_unique<Throttle>(versionThrottle, [self] {
        if (self && self->m_lastContentVersion.value_or(0) != 0)
            self->m_search->scheduleSearch(QStringLiteral("index-scan-complete"));
    }, sleep)).get();
    Throttle *duplicateGroupsVersion = m_throttles.emplace_back(std::make_unique<Throttle>(versionThrottle, [self] {
        if (self && self->m_lastDuplicateGroupsVersion.value_or(0) != 0)
            self->m_search->scheduleDuplicateLookup(self->m_search->results());
    }, sleep)).get();
    const auto deliverVersions = [this, content = contentVersion, duplicates = duplicateGroupsVersion] {
        const IndexHealth &health = m_coordinator->health();
        if (m_lastContentVersion != health.contentVersion) {
            m_lastContentVersion = health.contentVersion;
            content->notify();
        }
        if (m_lastDuplicateGroupsVersion != health.duplicateGroupsVersion) {
            m_lastDuplicateGroupsVersion = health.duplicateGroupsVersion;
            duplicates->notify();
        }
    };
    connect(m_coordinator.get(), &IndexCoordinator::healthChanged, this, deliverVersions);
    deliverVersions();

    m_lastEnabledGroups = m_fileTypePreferences->enabledGroups();
    connect(m_fileTypePreferences.get(), &FileTypePreferences::enabledGroupsChanged, this,
            [this](const QSet<QString> &groups) {
                if (groups == m_lastEnabledGroups)
                    return;
                m_lastEnabledGroups = groups;
                applyEnabledGroups(groups);
            });
}

void VeltoraAppModel::applyEnabledGroups(const QSet<QString> &groups)
{
    QSet<QString> enabled;
    for (FileTypeGroup group : allFileTypeGroups) {
        if (group == FileTypeGroup::documents || groups.contains(toString(group)))
            enabled.unite(extensions(group));
    }
    m_coordinator->updateEnabledExtensions(enabled, m_fullRegistry.filtering(enabled));
    m_search->setEnabledFileTypes(enabled);
}
