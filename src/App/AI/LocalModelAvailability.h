#pragma once

#include <QString>

#include <optional>

// Whether the local model for AI search can be asked, and if not, why, in the sentence a
// person sees.
struct LocalModelAvailability {
    enum class Reason {
        // No Ollama server answers on the configured loopback endpoint.
        ServerUnreachable,
        // No model for AI search is chosen in the settings.
        NoModelChosen,
        // The chosen model is not installed, or is not a local model file.
        ModelNotInstalled,
        // Any other failure of the check, or no check yet.
        Unavailable,
    };

    // Absent when the model is available.
    std::optional<Reason> unavailableReason = Reason::Unavailable;
    // The model the check was about, as configured.
    QString modelName;

    static LocalModelAvailability available(QString modelName);
    static LocalModelAvailability unavailable(Reason reason, QString modelName);

    bool isAvailable() const { return !unavailableReason; }
    // Empty when available.
    QString sentence() const;

    friend bool operator==(const LocalModelAvailability &, const LocalModelAvailability &) = default;
};
