#pragma once

// What the web previews need settled before the QApplication exists: shared OpenGL contexts
// and the engine's own URL scheme, which serves pages too large to load as text. The
// application's main, the tests' main and the tour call it first thing.
namespace WebPreviewStartup {

void prepareApplication();

}
