#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// What /proc/PID/stat says of a process, read in one go. The command name, the second field,
// is written in brackets and may itself hold blanks and brackets, so the fields are counted
// from the last closing bracket on.
class ProcessStatFields {
public:
    // Nothing when the process is gone or its file cannot be read.
    static std::optional<ProcessStatFields> read(pid_t pid);
    static std::optional<ProcessStatFields> readOwn();

    // The state, the third field: 'R', 'S', 'T' for stopped by a signal, 't' held by a
    // debugger, 'Z' and so on.
    char state() const;
    // A numeric field by its number in proc(5) (3 and later); 0 when the text holds none.
    long number(int field) const;

private:
    explicit ProcessStatFields(std::string afterName);
    static std::optional<ProcessStatFields> readPath(const char *path);

    // The text after the command name's closing bracket: " S 1234 ...".
    std::string m_afterName;
};
