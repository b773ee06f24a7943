#pragma once

#include <exception>

// The one cancellation signal. It is control flow, not a failure: every layer lets it
// pass unchanged, nothing logs it and nothing shows it, so it deliberately does not
// derive from MaroviError.
class CancellationError : public std::exception {
public:
    const char *what() const noexcept override { return "The operation was cancelled."; }
};
