#pragma once

#include <QString>

// A new LibreOffice profile folder made ready for quick starts. On the first start of a
// profile LibreOffice otherwise sets up its extension cache and then restarts itself; and
// it runs its graphics render tests (5 to 15 seconds on a busy machine), meant to choose a
// screen renderer that a headless conversion never uses, at every start until its version
// is recorded as seen, which a headless LibreOffice never does. Both are recorded as done
// for the installed version before LibreOffice first sees the folder; nothing else is
// written, so the profile holds no setting of any earlier session.
namespace LibreOfficeProfile {

// Does nothing to a profile LibreOffice has already set up, or when the installed version
// beside soffice cannot be read (the first start is then merely slower). Throws PosixError
// when the files cannot be written.
void prepare(const QString &profile, const QString &soffice);

} // namespace LibreOfficeProfile
