#pragma once

class QString;

// Folders that hold text read from a person's files (OCR checkpoints, work folders) are
// private to their owner.
namespace PrivateDirectory {

// Creates the folder and every missing parent with mode 0700; folders that already exist
// keep their mode. Throws PosixError when a component cannot be created or the path names
// something other than a folder.
void create(const QString &path);

}
