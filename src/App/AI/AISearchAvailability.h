#pragma once

#include <QString>

#include <optional>

// Whether a planner can plan now: available, or unavailable with one sentence for the
// person saying why.
class AISearchAvailability {
public:
    static AISearchAvailability available() { return AISearchAvailability(std::nullopt); }
    static AISearchAvailability unavailable(QString message) { return AISearchAvailability(std::move(message)); }

    bool isAvailable() const { return !m_unavailableMessage; }
    // The sentence of an unavailable planner; none for an available one.
    const std::optional<QString> &unavailableMessage() const { return m_unavailableMessage; }

    friend bool operator==(const AISearchAvailability &, const AISearchAvailability &) = default;

private:
    explicit AISearchAvailability(std::optional<QString> unavailableMessage)
        : m_unavailableMessage(std::move(unavailableMessage))
    {
    }

    std::optional<QString> m_unavailableMessage;
};
