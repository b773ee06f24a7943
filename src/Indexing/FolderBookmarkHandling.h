#pragma once

#include <QByteArray>
#include <QUrl>

// The platform's side of folder permissions: data that a later process turns back into
// the same folder, and read access to that folder. FolderAccessManager reaches the
// platform only through this, so that its rules can be tried with a stand-in.
class FolderBookmarkHandling {
public:
    struct Resolution {
        QUrl url;
        // The folder was found, but the bookmark no longer describes it as it is now and
        // should be made again.
        bool isStale = false;
    };

    virtual ~FolderBookmarkHandling() = default;

    // Throws MaroviError when no bookmark can be made for the folder.
    virtual QByteArray makeBookmark(const QUrl &folder) = 0;
    // Throws MaroviError when the bookmark leads to no folder.
    virtual Resolution resolveBookmark(const QByteArray &bookmark) = 0;
    // False when access is refused.
    virtual bool startAccess(const QUrl &folder) = 0;
    virtual void stopAccess(const QUrl &folder) = 0;
};
