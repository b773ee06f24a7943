#pragma once

#include "Model/DocumentSeenUpdate.h"
#include "Model/IndexedDocumentMutation.h"

#include <QString>

#include <variant>

// One write of a persistence batch; the store applies a batch in one transaction, in
// list order.
struct IndexPersistenceOperation {
    // Update size, modification time, identifiers and last-seen time of the document at
    // that path.
    struct MarkSeen {
        DocumentSeenUpdate update;
        friend bool operator==(const MarkSeen &, const MarkSeen &) = default;
    };
    // Insert or replace the document, its text and its side rows.
    struct Upsert {
        IndexedDocumentMutation mutation;
        friend bool operator==(const Upsert &, const Upsert &) = default;
    };
    // Remove the document at this path and every document under it.
    struct DeletePath {
        QString path;
        friend bool operator==(const DeletePath &, const DeletePath &) = default;
    };

    std::variant<MarkSeen, Upsert, DeletePath> operation;

    static IndexPersistenceOperation markSeen(DocumentSeenUpdate update) { return {MarkSeen {std::move(update)}}; }
    static IndexPersistenceOperation upsert(IndexedDocumentMutation mutation)
    {
        return {Upsert {std::move(mutation)}};
    }
    static IndexPersistenceOperation deletePath(QString path) { return {DeletePath {std::move(path)}}; }

    friend bool operator==(const IndexPersistenceOperation &, const IndexPersistenceOperation &) = default;
};
