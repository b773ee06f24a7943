#pragma once

class AppPreferences;
class QWidget;
class VeltoraAppModel;

namespace WindowContent {

// A main window's content over the composition root, with its Quick Preview window: the
// content asks for the file, the window shows the search's stored text for it, and closing
// the window tells the content. The menus own Ctrl+F, so the preview's own binding of it
// goes (two bindings of one key in a window would leave the key doing nothing).
QWidget *make(VeltoraAppModel &model, AppPreferences &preferences);

}
