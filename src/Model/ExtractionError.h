#pragma once

#include "Model/MaroviError.h"

// The extractors' error. Support code and the store throw it too, for conditions the
// person can understand: its description is the sentence unchanged.
class ExtractionError : public MaroviError {
public:
    using MaroviError::MaroviError;
};
