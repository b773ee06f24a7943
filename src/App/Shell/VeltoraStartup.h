#pragma once

#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppPreferences;
class VeltoraAppModel;

// Loads the composition root at most once at a time, publishes it or the sentence that
// says why it could not be built, and shuts it down at the end. Every main window shows
// what it publishes: the loading screen, the failure screen or its content.
//
// Lives on the main thread for the life of the process.
class VeltoraStartup final : public QObject {
    Q_OBJECT

public:
    // Builds the composition root; its error is a sentence for the person.
    using ModelFactory = std::function<QCoro::Task<std::unique_ptr<VeltoraAppModel>>()>;
    // Starts a published composition root; never fails.
    using ModelStarter = std::function<QCoro::Task<void>(VeltoraAppModel &)>;

    VeltoraStartup(ModelFactory makeModel, ModelStarter startModel, QObject *parent = nullptr);
    ~VeltoraStartup() override;

    // VeltoraAppModel::makeLive over the given settings, and VeltoraAppModel::start.
    static ModelFactory liveFactory(AppPreferences &preferences);
    static ModelStarter liveStarter();

    VeltoraAppModel *model() const { return m_model.get(); }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoading() const { return m_loadingTask.has_value(); }
    bool isShuttingDown() const { return m_isShuttingDown; }

    // Returns at once when the model exists or shutdown() began; joins a load that is
    // running; otherwise clears the error and builds, publishes and starts the model. A
    // failure sets error(); a load cancelled by shutdown() sets nothing, and a model it
    // still built is published but not started.
    QCoro::Task<void> load();
    // Ends every load for good: cancels a running one and waits for it, then shuts the
    // model's coordinator down. Nothing else is closed: the process ends next.
    QCoro::Task<void> shutdown();

signals:
    void modelChanged();
    void errorChanged();

private:
    static QCoro::Task<void> runLoad(CancellationToken token, QPointer<VeltoraStartup> self);
    void setError(std::optional<QString> error);

    ModelFactory m_makeModel;
    ModelStarter m_startModel;
    std::unique_ptr<VeltoraAppModel> m_model;
    std::optional<QString> m_error;
    std::optional<TaskHandle<>> m_loadingTask;
    bool m_isShuttingDown = false;
};
