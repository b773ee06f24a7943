#pragma once

#include <QString>

#include <optional>

// The progress line of a running search. The idle value (empty texts, no fraction) means
// there is nothing to show.
struct SearchProgressState {
    QString title;
    QString detail;
    // The icon, by its symbol name (see the icon table of the views).
    QString systemImage;
    std::optional<double> fractionCompleted;

    static SearchProgressState idle() { return {}; }
    bool isIdle() const { return *this == idle(); }

    friend bool operator==(const SearchProgressState &, const SearchProgressState &) = default;
};
