#pragma once

class QString;

// Writes one line to the system log (syslog(3)) as "[Marovi] " followed by message.
// For the few failures that must be findable even when the debug console is gone or
// its file is off; everything else goes through the console.
void writeSystemLog(const QString &message);
