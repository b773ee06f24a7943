#pragma once

#include <sqlite3.h>

#include <exception>
#include <new>

// The custom full-text functions are called by SQLite, which is C: an exception that
// left one of them would unwind through SQLite's frames and leave the statement, and
// the connection's mutex, in an undefined state. Every entry point and every tokenizer
// callback therefore runs its body through one of these guards, which turn any
// exception into an SQLite result code.
namespace FullTextCallGuard {

inline int codeFor(const std::exception_ptr &failure) noexcept
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

// For a tokenizer callback: the body's own answer, or the code of its exception.
template <typename Body>
int callback(Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return codeFor(std::current_exception());
    }
}

// For an SQL function: an exception fails the statement with its code.
template <typename Body>
void function(sqlite3_context *result, Body &&body) noexcept
{
    try {
        body();
    } catch (...) {
        sqlite3_result_error_code(result, codeFor(std::current_exception()));
    }
}

}
