#pragma once

#include "Model/IndexingMode.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

// One indexed location. Equality and hashing cover every field, so copies of one root
// taken before and after a scan are different values.
struct IndexRoot {
    // Fixed when the root is created.
    QUuid id;
    QString path;
    IndexingMode mode = IndexingMode::folder;
    // Seconds since 1970 of the latest finished scan, full or incremental.
    std::optional<double> lastScanAt;
    // The file-event position up to which changes under this root were taken in; absent
    // until the first checkpoint, and a root without one gets a full scan.
    std::optional<quint64> lastEventID;

    friend bool operator==(const IndexRoot &, const IndexRoot &) = default;
};

size_t qHash(const IndexRoot &root, size_t seed = 0) noexcept;

template<>
struct std::hash<IndexRoot> {
    size_t operator()(const IndexRoot &root) const noexcept { return qHash(root); }
};

// JSON: {"id", "path", "mode", "lastScanAt"?, "lastEventID"?}. Reading throws
// JsonDecodingError.
void to_json(nlohmann::json &json, const IndexRoot &root);
void from_json(const nlohmann::json &json, IndexRoot &root);
