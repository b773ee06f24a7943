#pragma once

#include "Model/MaroviError.h"

#include <utility>

// What went wrong loading the folder permission file. A decoding error (the file was read
// and is not a valid bookmark dictionary) can be repaired by setting the file aside; any
// other error (the file cannot be read) needs the person to fix access and restart.
class FolderAccessLoadError : public MaroviError {
public:
    FolderAccessLoadError(QString message, bool isDecodingError)
        : MaroviError(std::move(message))
        , m_isDecodingError(isDecodingError)
    {
    }

    bool isDecodingError() const noexcept { return m_isDecodingError; }

private:
    bool m_isDecodingError;
};
