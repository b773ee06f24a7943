/*
 * Checks ResultSelectionState::reconcile, which decides which row stays selected after the result
 * rows change. The state holds the selected id and path, plus automaticID: equal to the selected
 * id when the system chose it, empty when the person did. In a search the person started, a system
 * choice moves to the top row; after a background refresh it follows its path. A person's choice
 * follows its path to a new id and survives its file going away only on a background refresh.
 */
#include "App/Search/ResultSelectionState.h"

#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

// Read in the failure messages of the table below.
void PrintTo(const ResultSelectionState &state, std::ostream *out)
{
    // Shows an empty id as "none" in failure messages.
    const auto number = [](const std::optional<qint64> &value) {
        return value ? std::to_string(*value) : std::string("none");
    };
    *out << "{selected " << number(state.selectedID) << ", path "
         << (state.selectedPath ? state.selectedPath->toStdString() : std::string("none")) << ", automatic "
         << number(state.automaticID) << "}";
}

namespace {

using Row = ResultSelectionReconciler::Row;

Row row(qint64 id, const char *path)
{
    // Row fields in order: id, then path.
    return {id, QString::fromUtf8(path)};
}

ResultSelectionState chosen(qint64 id, const char *path)
{
    // The person's choice: automaticID is empty.
    return {id, QString::fromUtf8(path), std::nullopt};
}

ResultSelectionState automatic(qint64 id, const char *path)
{
    // The system's choice: automaticID repeats the selected id.
    return {id, QString::fromUtf8(path), id};
}

TEST(ResultSelectionState, KeepsTheSystemsChoiceAtTheTopAndThePersonsWithItsDocument)
{
    struct Case {
        const char *name;
        ResultSelectionState before;
        QList<Row> rows;
        bool background;
        ResultSelectionState after;
    };
    // Two rows share id 2 in the last case; the first match, "/first", is kept and its path
    // replaces "/old".
    const std::vector<Case> cases {
        {"nothing selected yet", {}, {row(1, "/a"), row(2, "/b")}, false, automatic(1, "/a")},
        {"nothing selected yet, on a background refresh", {}, {row(1, "/a"), row(2, "/b")}, true, automatic(1, "/a")},
        {"the person's row anywhere in a new search", chosen(2, "/b"), {row(5, "/e"), row(9, "/i"), row(2, "/b")},
         false, chosen(2, "/b")},
        {"the person's file re-indexed under a new id", chosen(2, "/b"), {row(1, "/a"), row(7, "/b")}, false,
         chosen(7, "/b")},
        {"the person's file gone from a search they started", chosen(2, "/b"), {row(4, "/d"), row(5, "/e")}, false,
         automatic(4, "/d")},
        {"the person's file gone on a background refresh", chosen(2, "/b"), {row(4, "/d"), row(5, "/e")}, true,
         chosen(2, "/b")},
        {"the system's row sorted to third place", automatic(1, "/a"), {row(3, "/c"), row(2, "/b"), row(1, "/a")},
         false, automatic(3, "/c")},
        {"the system's row in third place after a background refresh", automatic(1, "/a"),
         {row(3, "/c"), row(2, "/b"), row(1, "/a")}, true, automatic(1, "/a")},
        {"the system's file under a new id after a background refresh", automatic(1, "/a"),
         {row(3, "/c"), row(9, "/a")}, true, automatic(9, "/a")},
        {"no rows on a search the person started", chosen(2, "/b"), {}, false, {}},
        {"no rows on a background refresh keep the person's choice", chosen(2, "/b"), {}, true, chosen(2, "/b")},
        {"no rows on a background refresh keep the system's choice", automatic(1, "/a"), {}, true,
         automatic(1, "/a")},
        {"no rows and nothing selected", {}, {}, true, {}},
        {"two rows with the same id", chosen(2, "/old"), {row(1, "/a"), row(2, "/first"), row(2, "/second")}, true,
         chosen(2, "/first")},
    };
    for (const Case &test : cases) {
        ResultSelectionState state = test.before;
        // The flag tells reconcile whether the rows come from a background refresh rather than a
        // search the person started.
        state.reconcile(test.rows, test.background);
        EXPECT_EQ(state, test.after) << test.name;
    }
}

}
