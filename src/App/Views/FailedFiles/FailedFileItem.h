#pragma once

#include "Model/DocumentRecord.h"

#include <QString>

#include <optional>
#include <variant>

// The outcome of the latest retry of one failed file since it was listed.
struct RetryStatus {
    struct Failed {
        QString message;
        friend bool operator==(const Failed &, const Failed &) = default;
    };
    struct Pending {
        friend bool operator==(const Pending &, const Pending &) = default;
    };
    struct Retrying {
        friend bool operator==(const Retrying &, const Retrying &) = default;
    };
    struct Succeeded {
        friend bool operator==(const Succeeded &, const Succeeded &) = default;
    };

    std::variant<Failed, Pending, Retrying, Succeeded> value = Pending {};

    static RetryStatus failed(QString message) { return {Failed {std::move(message)}}; }
    static RetryStatus pending() { return {Pending {}}; }
    static RetryStatus retrying() { return {Retrying {}}; }
    static RetryStatus succeeded() { return {Succeeded {}}; }

    bool isPending() const { return std::holds_alternative<Pending>(value); }
    bool isRetrying() const { return std::holds_alternative<Retrying>(value); }
    bool isSucceeded() const { return std::holds_alternative<Succeeded>(value); }
    // The message of a failed retry; none for every other status.
    const QString *failureMessage() const
    {
        const auto *failure = std::get_if<Failed>(&value);
        return failure ? &failure->message : nullptr;
    }

    friend bool operator==(const RetryStatus &, const RetryStatus &) = default;
};

// One document listed in the failed-files window, identified by its id.
struct FailedFileItem {
    qint64 id = 0;
    QString fileName;
    QString path;
    QString fileType;
    QString errorMessage;
    RetryStatus retryStatus;

    // None for a record that was never stored (it has no id).
    static std::optional<FailedFileItem> from(const DocumentRecord &record);

    // The error line of a failed row: a retry's own sentence when it differs from the
    // stored one, "Retry: " before it; otherwise the stored sentence.
    QString errorText() const;

    friend bool operator==(const FailedFileItem &, const FailedFileItem &) = default;
};

// The two lists of the failed-files window.
enum class FailedFilesSection {
    failed,
    ignored,
};
