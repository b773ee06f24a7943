#pragma once

#include "Model/MaroviError.h"

// An exchange that produced no HTTP answer: the server could not be reached, the time-out
// passed, the connection broke off, or what came back was not HTTP. Its sentence is
// libcurl's own account of what happened.
class HttpTransportError : public MaroviError {
public:
    enum class Kind { TimedOut, NotHttp, Failed };

    HttpTransportError(Kind kind, const QString &description);

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
