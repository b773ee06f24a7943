/*
 * Decides whether web pages may show in this process, from the effective user and the environment,
 * then from the OpenGL probe. Each check can be replaced through an optional override; nullopt
 * restores the real check. offReason tests root first, so it wins over the OpenGL reason. The
 * argument-taking pagesAllowed applies only the root rule to a given environment.
 */
#include "WebPreviewAvailability.h"

#include "OpenGLProbe.h"

#include <QProcessEnvironment>

#include <unistd.h>

namespace WebPreviewAvailability {

const QString offAsRootText = QStringLiteral("Formatted previews are off when Marovi runs as root.");
const QString offWithoutOpenGLText = QStringLiteral("Formatted previews are off because this display offers no OpenGL.");

namespace {

// When set, these answer in place of the real checks.
std::optional<bool> runsAsRootInstead;
std::optional<bool> openGLAvailableInstead;

bool runsAsRoot()
{
    return runsAsRootInstead.value_or(::geteuid() == 0);
}

bool openGLAvailable()
{
    // The probe is consulted only when no override is set.
    return openGLAvailableInstead ? *openGLAvailableInstead : OpenGLProbe::pageWindowsComposable();
}

constexpr const char *sandboxSwitch = "QTWEBENGINE_DISABLE_SANDBOX";
constexpr const char *engineFlags = "QTWEBENGINE_CHROMIUM_FLAGS";

// The engine's own reading: the switch counts as soon as it is set, whatever its value.
bool sandboxTurnedOff(bool switchSet, const QString &flags)
{
    // Only a whole space-separated word counts: "--foo --no-sandbox" turns the sandbox off, while
    // "--no-sandbox=1" does not.
    return switchSet || flags.split(u' ', Qt::SkipEmptyParts).contains(QStringLiteral("--no-sandbox"));
}

}

bool pagesAllowed(bool runsAsRoot, const QProcessEnvironment &environment)
{
    return !runsAsRoot
           || sandboxTurnedOff(environment.contains(QString::fromLatin1(sandboxSwitch)),
                               environment.value(QString::fromLatin1(engineFlags)));
}

std::optional<QString> offReason()
{
    // Unlike the argument-taking overload, this reads the live process environment each time it is
    // asked.
    if (runsAsRoot() && !sandboxTurnedOff(qEnvironmentVariableIsSet(sandboxSwitch), qEnvironmentVariable(engineFlags)))
        return offAsRootText;
    if (!openGLAvailable())
        return offWithoutOpenGLText;
    return std::nullopt;
}

bool pagesAllowed()
{
    // Every call runs both checks again, including the probe when no override is set.
    return !offReason().has_value();
}

void setRunsAsRoot(std::optional<bool> runsAsRoot)
{
    runsAsRootInstead = runsAsRoot;
}

void setOpenGLAvailable(std::optional<bool> available)
{
    openGLAvailableInstead = available;
}

}
