#pragma once

#include "Model/MaroviError.h"

// Bytes that were read but are not the property list they should be. Reading is all or
// nothing: whoever catches this holds no partly filled dictionary.
class PropertyListDecodingError : public MaroviError {
public:
    using MaroviError::MaroviError;
};
