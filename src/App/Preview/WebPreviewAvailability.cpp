#include "WebPreviewAvailability.h"

#include <QProcessEnvironment>

#include <unistd.h>

namespace WebPreviewAvailability {

const QString offAsRootText = QStringLiteral("Formatted previews are off when Marovi runs as root.");

namespace {

std::optional<bool> runsAsRootInstead;

bool runsAsRoot()
{
    return runsAsRootInstead.value_or(::geteuid() == 0);
}

// The engine's own reading: the variable counts as soon as it is set, whatever its value.
bool sandboxTurnedOff(const QProcessEnvironment &environment)
{
    if (environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        return true;
    const QString flags = environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    return flags.split(u' ', Qt::SkipEmptyParts).contains(QStringLiteral("--no-sandbox"));
}

}

bool pagesAllowed(bool runsAsRoot, const QProcessEnvironment &environment)
{
    return !runsAsRoot || sandboxTurnedOff(environment);
}

bool pagesAllowed()
{
    return pagesAllowed(runsAsRoot(), QProcessEnvironment::systemEnvironment());
}

void setRunsAsRoot(std::optional<bool> runsAsRoot)
{
    runsAsRootInstead = runsAsRoot;
}

}
