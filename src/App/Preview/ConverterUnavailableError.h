#pragma once

#include "Model/MaroviError.h"

// No formatted rendering can be made on this computer at all, so the preview falls back
// to the extracted text ("Formatted preview unavailable. Showing extracted text.") and
// writes this error's sentence to the console. Distinct from a conversion that failed for
// one document.
class ConverterUnavailableError : public MaroviError {
public:
    enum class Kind {
        // The converter cannot be shut off from the network here (no user or network
        // namespace), so it is never run.
        sandboxUnavailable,
        // LibreOffice is not installed.
        converterMissing,
    };

    static ConverterUnavailableError sandboxUnavailable();
    static ConverterUnavailableError converterMissing();

    Kind kind() const noexcept { return m_kind; }

private:
    ConverterUnavailableError(Kind kind, QString message);

    Kind m_kind;
};
