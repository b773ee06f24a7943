#pragma once

#include <exception>

// A statement ran past the deadline its caller gave it. Internal control flow for the
// searches that work within a time budget: they catch it and answer with what they have.
// It is never shown, so it deliberately does not derive from MaroviError.
class QueryBudgetExceeded : public std::exception {
public:
    const char *what() const noexcept override { return "The query ran past its time budget."; }
};
