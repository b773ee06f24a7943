#pragma once

// What the web previews need settled around the QApplication's start.
//
// Linking the engine makes it create the global shared OpenGL context inside the QApplication
// constructor, which loads the GL driver: a tenth of a second or more before the first window
// can show, for previews most sessions open late or never. prepareApplication() puts an empty
// context in that place instead, so the engine leaves it alone, and prepareEngine() creates it
// once the first preview page is about to be made, before any engine object exists.
namespace WebPreviewStartup {

// Before the QApplication exists: the engine's own URL scheme, which serves pages too large to
// load as text, and the deferred shared context. The application's main, the tests' main and
// the tour call it first thing.
void prepareApplication();

// Before the first engine object, on the main thread; later calls do nothing.
void prepareEngine();

}
