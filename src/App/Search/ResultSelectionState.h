#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ResultSelectionReconciler {

// One displayed result, in display order.
struct Row {
    qint64 id = 0;
    QString path;

    friend bool operator==(const Row &, const Row &) = default;
};

}

// The result list's one selected row, and whether the system or the person chose it. The
// system's own choice follows the top of the list; a person's choice follows its document,
// by id and failing that by path, and a refresh nobody asked for never takes it away.
struct ResultSelectionState {
    std::optional<qint64> selectedID;
    // Kept to find the same document again when re-indexing gave it a new id.
    std::optional<QString> selectedPath;
    // The row the system selected by itself; none while the selection is a person's.
    std::optional<qint64> automaticID;

    // After every change of the displayed rows. `isBackground` is true for a refresh the
    // person did not ask for. One pass over the rows per lookup.
    void reconcile(const QList<ResultSelectionReconciler::Row> &rows, bool isBackground);

    friend bool operator==(const ResultSelectionState &, const ResultSelectionState &) = default;
};
