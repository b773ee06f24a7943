#pragma once

#include <functional>

class QString;
class QUrl;

// What the views do with a file of the index on the desktop: open it in its default
// application, or show it selected in the file manager; and open a web address in the
// browser. Neither checks that the file still exists. Each reports whether the desktop
// did what was asked, so that a view confirms only what happened.
class FileActions {
public:
    // Called once, on the main thread, when the desktop has done the request or failed it.
    using Completion = std::function<void(bool done)>;

    virtual ~FileActions() = default;

    virtual void open(const QString &path, Completion completion = {}) = 0;
    virtual void openLink(const QUrl &url, Completion completion = {}) = 0;
    virtual void reveal(const QString &path, Completion completion = {}) = 0;

    // The desktop's own (DesktopFileActions with the desktop's opener and session bus).
    static FileActions &desktop();

    // Leaves only text on the clipboard, as plain text.
    static void copyText(const QString &text);
};
