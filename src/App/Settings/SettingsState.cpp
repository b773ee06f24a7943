/*
 * Each setter stores its value and emits its signal only when the value differs, so a listener
 * that sets the same value back cannot loop. Maintenance and the relocating root both emit
 * busyChanged, because both feed isDatabaseActionsDisabled.
 */
#include "App/Settings/SettingsState.h"

void SettingsState::setMaintenanceMessage(std::optional<QString> message)
{
    if (m_maintenanceMessage == message)
        return;
    m_maintenanceMessage = std::move(message);
    emit maintenanceMessageChanged();
}

void SettingsState::setRunningMaintenance(bool running)
{
    if (m_runningMaintenance == running)
        return;
    m_runningMaintenance = running;
    emit busyChanged();
}

void SettingsState::setRelocatingRootID(std::optional<QUuid> id)
{
    if (m_relocatingRootID == id)
        return;
    m_relocatingRootID = id;
    emit busyChanged();
}

void SettingsState::setDatabaseFootprintBytes(qint64 bytes)
{
    if (m_databaseFootprintBytes == bytes)
        return;
    m_databaseFootprintBytes = bytes;
    emit databaseFootprintBytesChanged();
}

void SettingsState::setEmbeddingProviderIdentifier(std::optional<QString> identifier)
{
    if (m_embeddingProviderIdentifier == identifier)
        return;
    m_embeddingProviderIdentifier = std::move(identifier);
    emit embeddingStatusChanged();
}

void SettingsState::setEmbeddingCacheCount(qint64 count)
{
    // The first call emits even when the count equals the default 0, so listeners learn that the
    // status has loaded. Later equal counts stay silent.
    if (m_embeddingCacheCount == count && m_hasLoadedEmbeddingStatus)
        return;
    m_embeddingCacheCount = count;
    m_hasLoadedEmbeddingStatus = true;
    emit embeddingStatusChanged();
}
