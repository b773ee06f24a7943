#pragma once

#include "Query/SearchQueryPlan.h"

#include <QtGlobal>

// Which set query the connection's temporary table search_set holds. The table stands
// for the set query only while the query text, its bindings and the search content
// version all still equal what they were when the table was filled.
struct CachedSearchMembership {
    SearchQueryPlan::SQLSetQuery query;
    // search_content_version as read just before the table was filled.
    qint64 dataVersion = 0;
};
