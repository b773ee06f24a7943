#pragma once

#include "Model/MaroviError.h"

// A failed system call, keeping errno so callers can tell ENOENT from EACCES.
class PosixError : public MaroviError {
public:
    // Takes errno as it stands; an unknown or zero value becomes EIO.
    static PosixError fromErrno(int code);

    int code() const noexcept { return m_code; }

private:
    PosixError(int code, QString message);
    int m_code;
};
