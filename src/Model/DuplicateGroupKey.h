#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>

// Names a group of identical files: two indexed files with equal keys are copies of each
// other.
struct DuplicateGroupKey {
    // The file's SHA-256 as 64 lower-case hexadecimal digits.
    QString digest;
    // Lower case, as the store writes it into its digest rows.
    QString fileType;

    // Stable text identity of the group, file type first: "pdf:<digest>".
    QString id() const { return fileType + u':' + digest; }

    friend bool operator==(const DuplicateGroupKey &, const DuplicateGroupKey &) = default;
};

inline size_t qHash(const DuplicateGroupKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.digest, key.fileType);
}

template<>
struct std::hash<DuplicateGroupKey> {
    size_t operator()(const DuplicateGroupKey &key) const noexcept { return qHash(key); }
};
