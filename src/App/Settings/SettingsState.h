#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// What the settings window's pages share while the window is open: the banner's message,
// the one busy flag of database maintenance, the folder being moved, the measured database
// size and the embedding status. Lives as long as the window; each setter announces only a
// change.
class SettingsState final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<QString> &maintenanceMessage() const { return m_maintenanceMessage; }
    void setMaintenanceMessage(std::optional<QString> message);

    bool isRunningMaintenance() const { return m_runningMaintenance; }
    void setRunningMaintenance(bool running);

    const std::optional<QUuid> &relocatingRootID() const { return m_relocatingRootID; }
    void setRelocatingRootID(std::optional<QUuid> id);

    // The actions that change the database wait while maintenance runs or a folder moves.
    bool isDatabaseActionsDisabled() const { return m_runningMaintenance || m_relocatingRootID.has_value(); }

    qint64 databaseFootprintBytes() const { return m_databaseFootprintBytes; }
    void setDatabaseFootprintBytes(qint64 bytes);

    const std::optional<QString> &embeddingProviderIdentifier() const { return m_embeddingProviderIdentifier; }
    bool hasLoadedEmbeddingStatus() const { return m_hasLoadedEmbeddingStatus; }
    qint64 embeddingCacheCount() const { return m_embeddingCacheCount; }
    void setEmbeddingProviderIdentifier(std::optional<QString> identifier);
    // Also marks the status as loaded, which it stays.
    void setEmbeddingCacheCount(qint64 count);

signals:
    void maintenanceMessageChanged();
    // The running flag or the moving folder changed.
    void busyChanged();
    void databaseFootprintBytesChanged();
    void embeddingStatusChanged();

private:
    std::optional<QString> m_maintenanceMessage;
    bool m_runningMaintenance = false;
    std::optional<QUuid> m_relocatingRootID;
    qint64 m_databaseFootprintBytes = 0;
    std::optional<QString> m_embeddingProviderIdentifier;
    bool m_hasLoadedEmbeddingStatus = false;
    qint64 m_embeddingCacheCount = 0;
};
