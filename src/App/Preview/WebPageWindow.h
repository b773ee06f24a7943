#pragma once

class QWidget;

// A web view draws into a texture, and Qt composes the window it sits in through OpenGL from
// then on. A window already shown with plain composition is switched by destroying its native
// window and making a new one: the window vanishes and comes back, and where no window manager
// hands the keyboard focus to the new one it comes back inactive, so none of the window's
// shortcuts answers until it is clicked. A window that may show web pages is therefore made for
// them before it is first shown.
namespace WebPageWindow {

// Gives window (not yet shown) the composition a web view needs, unless this process shows no
// web pages (WebPreviewAvailability).
void prepare(QWidget &window);

}
