#pragma once

class QString;

// What the views do with a file of the index on the desktop: open it in its default
// application, or show it selected in the file manager. Neither checks that the file
// still exists, and neither reports an outcome.
class FileActions {
public:
    virtual ~FileActions() = default;

    virtual void open(const QString &path) = 0;
    virtual void reveal(const QString &path) = 0;

    // The desktop's own: the default application through the desktop services, the file
    // manager through org.freedesktop.FileManager1, or the enclosing folder when no file
    // manager answers.
    static FileActions &desktop();

    // Leaves only text on the clipboard, as plain text.
    static void copyText(const QString &text);
};
