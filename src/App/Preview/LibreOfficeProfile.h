#pragma once

#include <QString>

// A new LibreOffice profile folder made ready for a first start as quick as any later one.
// On the first start of a profile LibreOffice otherwise sets up its extension cache and then
// restarts itself, and runs its graphics render tests (over ten seconds on a busy machine)
// to choose a screen renderer that a headless conversion never uses. Both are recorded as
// done for the installed version before LibreOffice first sees the folder; nothing else is
// written, so the profile holds no setting of any earlier session.
namespace LibreOfficeProfile {

// Does nothing to a profile LibreOffice has already set up, or when the installed version
// beside soffice cannot be read (the first start is then merely slower). Throws PosixError
// when the files cannot be written.
void prepare(const QString &profile, const QString &soffice);

} // namespace LibreOfficeProfile
