#pragma once

#include <QString>

#include <optional>

class QProcessEnvironment;

// Whether previews may show pages in the web engine in this process. The engine's renderer
// sandbox cannot start as root, and the engine then ends the whole process at its first page.
// Without its sandbox the renderer would read hostile documents unconfined, so as root the
// pages are off, unless the person's own environment has turned the sandbox off for the engine
// (QTWEBENGINE_DISABLE_SANDBOX set, or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS), as the
// tests and the bench tools do. Previews without pages show the extracted text instead.
namespace WebPreviewAvailability {

// The sentence that stands above the extracted text in a formatted preview's place.
extern const QString offAsRootText;

bool pagesAllowed(bool runsAsRoot, const QProcessEnvironment &environment);

// For this process: its effective user, or what setRunsAsRoot put in its place, and its
// environment as it stands.
bool pagesAllowed();

// Stands in for the effective user's check (a test runs as whatever user it runs as);
// std::nullopt gives the check back.
void setRunsAsRoot(std::optional<bool> runsAsRoot);

}
