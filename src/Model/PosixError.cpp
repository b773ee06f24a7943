#include "Model/PosixError.h"

#include <cerrno>
#include <cstring>

PosixError PosixError::fromErrno(int code)
{
    // strerror answers "Unknown error N" for codes the C library does not know; those,
    // and 0 (no error recorded), are reported as EIO so callers always see a real code.
    if (code <= 0 || QString::fromLocal8Bit(std::strerror(code)).startsWith(QLatin1String("Unknown error")))
        code = EIO;
    return PosixError(code, QString::fromLocal8Bit(std::strerror(code)));
}

PosixError::PosixError(int code, QString message)
    : MaroviError(std::move(message))
    , m_code(code)
{
}
