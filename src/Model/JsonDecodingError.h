#pragma once

#include "Model/MaroviError.h"

// A JSON text or value that cannot become the record it should describe. Reading is all
// or nothing: whoever catches this holds no partly filled record.
class JsonDecodingError : public MaroviError {
public:
    using MaroviError::MaroviError;
};
