#pragma once

#include "Model/MaroviError.h"

// The worker's host ended, or stopped answering, before the worker gave its outcome. Nothing
// is known against the file: its catchers leave it for another attempt instead of storing
// a failure. The sentence is for a person who asked for the file now, as a preview does.
class ExtractionInterrupted : public MaroviError {
public:
    ExtractionInterrupted()
        : MaroviError(QStringLiteral(
              "Document processing was interrupted when its helper process ended. The file can be tried again."))
    {
    }
};
