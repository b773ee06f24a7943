#include "Support/SystemStateWatcher.h"

#include "Support/LowPowerModeReader.h"
#include "Support/PowerProfilesDaemon.h"
#include "Support/ThermalStateReader.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <chrono>

namespace {

// Heat and the platform profile are noticed within this long.
constexpr std::chrono::seconds readingInterval{1};

} // namespace

// The readers, the timer and the daemon's follower, all on the watcher's thread.
class SystemStateWatcher::Watch final : public QObject {
public:
    explicit Watch(std::function<void(bool)> publish)
        : m_publish(std::move(publish))
    {
    }

    void setReaders(const LowPowerModeReader &lowPowerMode, const ThermalStateReader &thermalState)
    {
        m_lowPowerMode = lowPowerMode;
        m_thermalState = thermalState;
        read();
    }

    void startWatching()
    {
        auto *timer = new QTimer(this);
        // A wake-up a second for the whole session: let the kernel batch it with others.
        timer->setTimerType(Qt::VeryCoarseTimer);
        connect(timer, &QTimer::timeout, this, &Watch::read);
        timer->start(readingInterval);
        // Qt's buses belong to an application; without one the daemon is not followed.
        if (!QCoreApplication::instance())
            return;
        m_daemon = new PowerProfilesDaemon(QDBusConnection::systemBus(), this);
        connect(m_daemon, &PowerProfilesDaemon::activeProfileChanged, this, &Watch::read);
    }

private:
    void read()
    {
        const ThermalState thermal = m_thermalState.read();
        const std::optional<QString> followedProfile = m_daemon ? m_daemon->activeProfile() : std::nullopt;
        m_publish(thermal == ThermalState::serious || thermal == ThermalState::critical
                  || m_lowPowerMode.isEnabled(followedProfile));
    }

    std::function<void(bool)> m_publish;
    LowPowerModeReader m_lowPowerMode;
    ThermalStateReader m_thermalState;
    PowerProfilesDaemon *m_daemon = nullptr;
};

SystemStateWatcher::SystemStateWatcher(std::function<void(bool shouldDefer)> publish)
    : m_watch(new Watch(std::move(publish)))
{
    m_thread.setObjectName(QStringLiteral("Marovi deferral"));
    m_watch->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_watch, &QObject::deleteLater);
    m_thread.start();
    setReaders(LowPowerModeReader(), ThermalStateReader());
    // Connecting to the system bus can take long on a busy bus; nobody waits for it.
    QMetaObject::invokeMethod(m_watch, &Watch::startWatching, Qt::QueuedConnection);
}

SystemStateWatcher::~SystemStateWatcher()
{
    m_thread.quit();
    m_thread.wait();
}

void SystemStateWatcher::setReaders(const LowPowerModeReader &lowPowerMode, const ThermalStateReader &thermalState)
{
    QMetaObject::invokeMethod(
        m_watch, [watch = m_watch, &lowPowerMode, &thermalState] { watch->setReaders(lowPowerMode, thermalState); },
        Qt::BlockingQueuedConnection);
}
