#pragma once

#include <QString>

#include <optional>

class QProcessEnvironment;

// Whether previews may show pages in the web engine in this process. The engine's renderer
// sandbox cannot start as root, and the engine then ends the whole process at its first page.
// Without its sandbox the renderer would read hostile documents unconfined, so as root the
// pages are off, unless the person's own environment has turned the sandbox off for the engine
// (QTWEBENGINE_DISABLE_SANDBOX set, or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS), as the
// tests and the bench tools do. Pages are off, too, where the window that shows them cannot be
// composed for want of OpenGL (OpenGLProbe). Previews without pages show the extracted text
// instead.
namespace WebPreviewAvailability {

// The sentences that stand above the extracted text in a formatted preview's place.
extern const QString offAsRootText;
extern const QString offWithoutOpenGLText;

bool pagesAllowed(bool runsAsRoot, const QProcessEnvironment &environment);

// For this process, why pages are off: its effective user, or what setRunsAsRoot put in its
// place, and its environment as it stands; then the probe's answer, or what setOpenGLAvailable
// put in its place. None while pages may show. On the main thread, once the QApplication exists.
std::optional<QString> offReason();
bool pagesAllowed();

// Stand in for the effective user's check (a test runs as whatever user it runs as) and for the
// OpenGL probe (a test runs on whatever display it runs on); std::nullopt gives the check back.
void setRunsAsRoot(std::optional<bool> runsAsRoot);
void setOpenGLAvailable(std::optional<bool> available);

}
