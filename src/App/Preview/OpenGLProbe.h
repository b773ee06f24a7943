#pragma once

// A web view draws with Qt Quick, and the window that holds one is composed through OpenGL
// wherever Qt Quick draws through OpenGL. Where no OpenGL context can be made there (an X
// server reached over ssh -X, which keeps indirect GLX off; a system without Mesa's drivers),
// Qt cannot compose that window and the process ends at its first paint. Where Qt Quick draws
// in software (a platform without GPU composition, such as offscreen), such a window is
// composed like any other and needs no OpenGL.
namespace OpenGLProbe {

// Whether a window that shows web pages can be composed in this process. Asked once, on the
// main thread once the QApplication exists, and remembered for the process.
bool pageWindowsComposable();

}
