#include "UiTour/UiTour.h"

#include "App/AppTheme.h"
#include "Model/AppPreferences.h"
#include "Support/BackgroundJob.h"
#include "Support/UnfinishedTasks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTextStream>

void UiTourContext::setLook(const QString &theme, const QString &appearance) const
{
    preferences.setString(AppThemeSettings::themeKey, theme);
    preferences.setString(AppThemeSettings::appearanceKey, appearance);
}

void UiTour::add(const QString &view, const QString &state, Show show)
{
    m_states.append({view, state, std::move(show)});
}

QStringList UiTour::names() const
{
    QStringList names;
    for (const State &state : m_states)
        names << state.view + u'-' + state.state;
    return names;
}

namespace {

// Lets the window be mapped, laid out and painted, popups included. Views that fill from the
// store show their rows a moment after their page arrives, and a page of a hundred rows takes
// longer than that in a sanitizer build.
void settle()
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 1500)
        QTest::qWait(50);
}

QRect visibleWindows()
{
    QRect area;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            area |= window->frameGeometry();
    }
    return area;
}

}

int UiTour::run(const UiTourContext &context, const QString &outDirectory, const QString &only) const
{
    QDir().mkpath(outDirectory);
    QTextStream out(stdout);
    int written = 0;
    for (qsizetype index = 0; index < m_states.size(); ++index) {
        const State &state = m_states.at(index);
        const QString name = state.view + u'-' + state.state;
        if (!only.isEmpty() && name != only && !name.startsWith(only + u'-'))
            continue;
        std::unique_ptr<QWidget> window = state.show(context);
        window->move(0, 0);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            out << "not exposed: " << name << Qt::endl;
        settle();
        const QRect area = visibleWindows();
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString file = QDir(outDirectory).filePath(QStringLiteral("%1-%2.png").arg(index + 1, 2, 10, QLatin1Char('0')).arg(name));
        if (!screen.copy(area).save(file)) {
            out << "could not write " << file << Qt::endl;
            return -1;
        }
        out << file << Qt::endl;
        ++written;
        window.reset();
        QApplication::processEvents();
    }
    // The work a state's views started ends after their window; the loop runs until it has, so
    // that no task is left suspended when the tour ends.
    if (!QTest::qWaitFor([] { return unfinishedTasks() == 0 && awaitedBackgroundJobs() == 0; }, 60'000))
        out << unfinishedTasks() << " tasks and " << awaitedBackgroundJobs() << " background jobs never ended"
            << Qt::endl;
    return written;
}

void registerAllStates(UiTour &tour)
{
    registerButtonStates(tour);
    registerLogoStates(tour);
    registerWelcomeStates(tour);
    registerEmptyStates(tour);
    registerConsoleStates(tour);
    registerFailedFilesStates(tour);
    registerDuplicateLocationsStates(tour);
    registerTextPreviewStates(tour);
    registerResultsStates(tour);
    registerSidebarStates(tour);
    registerStatusStripStates(tour);
    registerPdfPreviewStates(tour);
    registerPreviewPaneStates(tour);
    registerPreviewHeaderStates(tour);
    registerSearchFieldStates(tour);
    registerQuickPreviewStates(tour);
    registerFormattedPreviewStates(tour);
    registerShellStates(tour);
    registerWindowStates(tour);
    registerHelpStates(tour);
    registerSettingsStates(tour);
}
