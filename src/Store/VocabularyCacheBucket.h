#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What one step of a vocabulary-cache rebuild did: the first term of the bucket still to
// copy (absent once the cache is complete) and how many terms this step copied.
struct VocabularyCacheBucket {
    std::optional<QString> next;
    qint64 insertedTerms = 0;

    friend bool operator==(const VocabularyCacheBucket &, const VocabularyCacheBucket &) = default;
};
