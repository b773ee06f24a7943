/*
 * Times startup. The kernel's record of the process start is read once and cached. The probe
 * filters paint events on the window's loading view and failure view, and on its content once that
 * exists. The first paint of any of them sets the first-frame time. The first paint of the content
 * or the failure view prints both times and quits on a zero-delay timer, and later paints are
 * ignored.
 */
#include "App/Shell/StartupProbe.h"

#include "App/Shell/LoadingView.h"
#include "App/Shell/MainWindow.h"
#include "App/Shell/StartupFailureView.h"
#include "App/Shell/VeltoraStartup.h"
#include "Support/BootClock.h"

#include <QEvent>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

namespace {

// The process's start on the boot clock: field 22 of /proc/self/stat, in clock ticks.
std::optional<BootClock::time_point> processStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces; the fields after it do not.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // nameEnd + 2 skips the ')' and the space after it.
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    // Field 3 (the state) is the first after the name, so field 22 is index 19.
    bool ok = false;
    const qulonglong ticks = fields.value(19).toULongLong(&ok);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0)
        return std::nullopt;
    // With 100 ticks per second each tick is 10,000,000 ns, so a start at tick 1,234 becomes 12.34
    // s after boot.
    return BootClock::time_point(std::chrono::nanoseconds(qint64(ticks * (1'000'000'000ULL / ticksPerSecond))));
}

const std::optional<BootClock::time_point> &startOfProcess()
{
    // The function-local static reads the file only on first use and shares the result with every
    // later call.
    static const std::optional<BootClock::time_point> start = processStart();
    return start;
}

}

bool StartupProbe::isRequested()
{
    return qEnvironmentVariable(variable) == QLatin1String("1");
}

std::chrono::duration<double, std::milli> StartupProbe::sinceProcessStart()
{
    // The fallback is fixed at the first call, which the constructor makes, so when the record
    // cannot be read the time is measured from the probe's creation.
    static const BootClock::time_point fallback = BootClock::now();
    return BootClock::now() - startOfProcess().value_or(fallback);
}

StartupProbe::StartupProbe(MainWindow &window, VeltoraStartup &startup, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_quit(std::move(quit))
{
    sinceProcessStart();
    window.loadingView()->installEventFilter(this);
    window.failureView()->installEventFilter(this);
    connect(&window, &QObject::destroyed, this, [this] { m_window = nullptr; });
    connect(&startup, &VeltoraStartup::modelChanged, this, &StartupProbe::watchContent);
    // The content may already exist when the probe is made, so it is watched at once as well as on
    // each model change.
    watchContent();
}

void StartupProbe::watchContent()
{
    if (!m_window)
        return;
    if (QWidget *content = m_window->content())
        content->installEventFilter(this);
}

bool StartupProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || m_reported || !m_window)
        return false;
    const double now = sinceProcessStart().count();
    if (!m_firstFrame)
        m_firstFrame = now;
    if (watched == m_window->content() || watched == m_window->failureView()) {
        m_reported = true;
        QTextStream(stdout) << "startup-probe first-frame-ms " << QString::number(*m_firstFrame, 'f', 1)
                            << (watched == m_window->content() ? " content-ms " : " failure-ms ")
                            << QString::number(now, 'f', 1) << Qt::endl;
        // Quitting on a later turn of the event loop lets this paint finish before the application
        // ends.
        QTimer::singleShot(0, this, [this] { m_quit(); });
    }
    return false;
}
