#pragma once

class QString;

// Deletes path and everything beneath it without following a link anywhere: a link, the
// path itself included, is removed as a link and what it points to stays. A path that does
// not exist is no failure. Throws PosixError for the first entry that cannot be read or
// removed; what was removed before stays removed.
void removeFileTree(const QString &path);
