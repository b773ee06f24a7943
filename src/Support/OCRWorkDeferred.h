#pragma once

#include <exception>

// "Stop for now and try again later": background OCR, hashing or verification gives way
// (Low Power Mode, heat, a person at work, a file that changed under the work). Its
// catchers recognise it by type and reschedule; it is no failure of the file and carries
// nothing, so like CancellationError it stays outside MaroviError.
class OCRWorkDeferred : public std::exception {
public:
    const char *what() const noexcept override { return "Background work was deferred."; }
};
