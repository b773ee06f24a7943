#pragma once

#include "Model/SearchMode.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

// A named query the person kept. The search model stores the list of them as one JSON
// array in the settings store.
struct SavedSearch {
    QUuid id;
    QString name;
    QString query;
    SearchMode mode = SearchMode::boolean;
    // Seconds since 1970.
    double savedAt = 0;

    friend bool operator==(const SavedSearch &, const SavedSearch &) = default;
};

// JSON: {"id", "name", "query", "mode", "savedAt"}, all required. Reading throws
// JsonDecodingError.
void to_json(nlohmann::json &json, const SavedSearch &search);
void from_json(const nlohmann::json &json, SavedSearch &search);
