#pragma once

#include <functional>

class QString;
class QUrl;

// What the views do with a file of the index on the desktop: open it in its default
// application, or show it selected in the file manager; and open a web address in the
// browser. Neither checks that the file still exists. Each reports whether the desktop
// took the request, so that a view confirms only what happened.
class FileActions {
public:
    // Called once, on the main thread, when the file manager (or, failing it, the folder's
    // default application) took the request or refused it.
    using Completion = std::function<void(bool revealed)>;

    virtual ~FileActions() = default;

    virtual bool open(const QString &path) = 0;
    virtual bool openLink(const QUrl &url) = 0;
    virtual void reveal(const QString &path, Completion completion = {}) = 0;

    // The desktop's own: the default application through the desktop services, the file
    // manager through org.freedesktop.FileManager1, or the enclosing folder when no file
    // manager answers.
    static FileActions &desktop();

    // Leaves only text on the clipboard, as plain text.
    static void copyText(const QString &text);
};
