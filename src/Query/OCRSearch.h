#pragma once

#include <QString>

#include <optional>

struct SearchQueryPlan;

// Widens a simple query to the typical misreadings of text recognised from scans
// ("0" for "o", "rn" for "m", "cl" for "d"), for the fallback search over scanned
// documents when a search found almost nothing.
namespace OCRSearch {

// An FTS5 expression that requires every word of a plain AND of 2 to 6 words of
// a to z, each in its own spelling or a misreading, and at least one word longer than 3
// letters spelled correctly, so that misreadings alone never match. Absent for any other
// query, or when no word is long enough (5 letters) to have misreadings.
std::optional<QString> expression(const SearchQueryPlan &plan);

}
