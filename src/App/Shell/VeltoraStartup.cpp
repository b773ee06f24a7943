/*
 * Implements the start-up's single load, its failure reporting and its shutdown. load starts
 * runLoad as a task and keeps its handle in m_loadingTask, so later callers join that task instead
 * of building a second model. runLoad builds, publishes and then starts the model. shutdown sets
 * the shutdown flag, cancels and awaits the running load, then stops the model's coordinator.
 */
#include "App/Shell/VeltoraStartup.h"

#include "App/AppModel/VeltoraAppModel.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/MaroviError.h"
#include "Support/CancellationError.h"

#include <QPointer>

VeltoraStartup::VeltoraStartup(ModelFactory makeModel, ModelStarter startModel, QObject *parent)
    : QObject(parent)
    , m_makeModel(std::move(makeModel))
    , m_startModel(std::move(startModel))
{
}

VeltoraStartup::~VeltoraStartup() = default;

QCoro::Task<void> VeltoraStartup::load()
{
    // After a failure m_model stays null, so a later call builds the model again.
    if (m_model || m_isShuttingDown)
        co_return;
    if (m_loadingTask) {
        // A second window joins the load the first one started.
        const TaskHandle<> running = *m_loadingTask;
        co_await running.join();
        co_return;
    }
    // runLoad gets a QPointer rather than this, so after each suspension it can tell whether this
    // object still exists.
    const TaskHandle<> loading = TaskHandle<>::start(&VeltoraStartup::runLoad, QPointer<VeltoraStartup>(this));
    m_loadingTask = loading;
    QPointer<VeltoraStartup> self(this);
    co_await loading.join();
    // The slot is cleared only if it still holds this load's handle, and only while the object is
    // alive after the await.
    if (self && self->m_loadingTask == loading)
        self->m_loadingTask.reset();
}

QCoro::Task<void> VeltoraStartup::runLoad(CancellationToken token, QPointer<VeltoraStartup> self)
{
    if (!self)
        co_return;
    // Clearing the last failure lets the windows leave the failure screen while the retry runs.
    self->setError(std::nullopt);
    std::unique_ptr<VeltoraAppModel> model;
    try {
        model = co_await self->m_makeModel();
    } catch (const CancellationError &) {
        co_return;
    } catch (const std::exception &error) {
        // The object may have gone while the factory was suspended.
        if (self)
            self->setError(errorDescription(error));
        co_return;
    }
    if (!self)
        co_return;
    self->m_model = std::move(model);
    emit self->modelChanged();
    // A quit that came while the model was being built leaves it published for the
    // coordinator's shutdown, but never starts it.
    if (token.isCancelled())
        co_return;
    co_await self->m_startModel(*self->m_model);
}

QCoro::Task<void> VeltoraStartup::shutdown()
{
    // Set before cancelling, so a load() that arrives during the wait returns at once instead of
    // starting another.
    m_isShuttingDown = true;
    QPointer<VeltoraStartup> self(this);
    if (m_loadingTask) {
        const TaskHandle<> running = *m_loadingTask;
        running.cancel();
        try {
            co_await running.join();
        } catch (...) {
            // The model's start reports its own failures; the coordinator still stops.
        }
        if (!self)
            co_return;
    }
    // This also covers a model that a cancelled load published but never started.
    if (m_model)
        co_await m_model->coordinator().shutdown();
}

void VeltoraStartup::setError(std::optional<QString> error)
{
    // Equal values emit nothing, so listeners see only real changes.
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}
