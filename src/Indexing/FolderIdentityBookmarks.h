#pragma once

#include "Indexing/FolderBookmarkHandling.h"

// Folder bookmarks without an application sandbox. A bookmark is the folder's canonical
// path with the device and inode the folder had when the bookmark was made, as a JSON
// object {"path", "device", "inode"}. Resolving it finds whatever folder is at that path
// now: none (removed, or moved away) is a failure, and a folder of another device or
// inode (the folder was replaced, or another volume is mounted there) is stale. Access
// needs no grant: it is there when the folder exists and may be read and entered.
class FolderIdentityBookmarks : public FolderBookmarkHandling {
public:
    // Throws PosixError when the folder cannot be examined or is not a folder.
    QByteArray makeBookmark(const QUrl &folder) override;
    // Throws JsonDecodingError for data that is not such a bookmark and PosixError when
    // no folder is at its path.
    Resolution resolveBookmark(const QByteArray &bookmark) override;
    bool startAccess(const QUrl &folder) override;
    // Nothing was started, so there is nothing to end.
    void stopAccess(const QUrl &folder) override;
};
