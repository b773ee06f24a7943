#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class MainWindow;
class VeltoraStartup;

// For timing launches (MAROVI_STARTUP_PROBE=1): notes when the first main window first
// draws anything (its loading screen, unless the index opened before that) and when it
// first draws its content, both in milliseconds since the process started, prints them
// on one line to standard output and then asks for the application's end.
class StartupProbe final : public QObject {
    Q_OBJECT

public:
    static constexpr const char *variable = "MAROVI_STARTUP_PROBE";

    static bool isRequested();

    // Made after the window, so the window has made its content when the probe hears of the
    // composition root.
    StartupProbe(MainWindow &window, VeltoraStartup &startup, std::function<void()> quit, QObject *parent = nullptr);

    // Since the process started, by the kernel's record of its start; since the probe was
    // made when that record cannot be read.
    static std::chrono::duration<double, std::milli> sinceProcessStart();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchContent();

    QPointer<MainWindow> m_window;
    std::function<void()> m_quit;
    std::optional<double> m_firstFrame;
    bool m_reported = false;
};
