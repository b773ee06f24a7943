/*
 * Keeps the result list's one selection in step with each new list of rows. A selection the system
 * made follows the top row on refreshes the person asked for. A person's selection is found again
 * by id, then by path, and a background refresh never replaces it with the top row. The two
 * helpers return the first matching row, or null when none matches.
 */
#include "App/Search/ResultSelectionState.h"

#include <algorithm>

namespace {

using Row = ResultSelectionReconciler::Row;

const Row *firstWithID(const QList<Row> &rows, qint64 id)
{
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [id](const Row &row) { return row.id == id; });
    return found == rows.cend() ? nullptr : &*found;
}

const Row *firstWithPath(const QList<Row> &rows, const QString &path)
{
    const auto found =
        std::find_if(rows.cbegin(), rows.cend(), [&path](const Row &row) { return row.path == path; });
    return found == rows.cend() ? nullptr : &*found;
}

}

void ResultSelectionState::reconcile(const QList<Row> &rows, bool isBackground)
{
    const std::optional<qint64> first = rows.isEmpty() ? std::nullopt : std::optional(rows.first().id);
    // Nothing selected counts as the system's choice only while the system has none of its
    // own recorded either.
    const bool wasAutomatic = selectedID ? automaticID == selectedID : !automaticID.has_value();

    // A requested refresh over a system-made selection simply takes the new top row, or none for
    // an empty list.
    if (!isBackground && wasAutomatic) {
        selectedID = first;
        automaticID = first;
    } else if (selectedID && firstWithID(rows, *selectedID)) {
        // The same document under the same id: nothing moves.
    } else if (const Row *samePath = selectedPath ? firstWithPath(rows, *selectedPath) : nullptr) {
        selectedID = samePath->id;
        if (wasAutomatic)
            automaticID = samePath->id;
    } else if (!(isBackground && selectedID)) {
        selectedID = first;
        automaticID = first;
    }

    // selectedPath is refreshed only when the id is found in the rows, so a kept missing id keeps
    // its last known path for a later pass.
    if (!selectedID) {
        selectedPath.reset();
    } else if (const Row *selected = firstWithID(rows, *selectedID)) {
        selectedPath = selected->path;
    }
}
