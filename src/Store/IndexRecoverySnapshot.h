#pragma once

#include "Model/DocumentRecord.h"
#include "Model/IndexRoot.h"
#include "Model/MailAccount.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>

// The configuration that survives an index rebuild: the indexed locations, the retired
// mail accounts and the documents the person chose to ignore. Written as the rebuild
// request, renamed to the restore configuration when the new database is created.
struct IndexRecoverySnapshot {
    QList<IndexRoot> roots;
    QList<MailAccount> accounts;
    QList<DocumentRecord> ignored;
};

// JSON: {"roots": [...], "accounts": [...], "ignored": [...]}, each record in its own JSON
// form. Reading requires all three keys and throws JsonDecodingError.
void to_json(nlohmann::json &json, const IndexRecoverySnapshot &snapshot);
void from_json(const nlohmann::json &json, IndexRecoverySnapshot &snapshot);
