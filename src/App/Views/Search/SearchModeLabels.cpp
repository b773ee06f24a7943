/*
 * Maps each mode to its title, symbol name and placeholder; any mode other than ai gets the
 * Boolean strings.
 */
#include "App/Views/Search/SearchModeLabels.h"

namespace SearchModeLabels {

QString title(SearchMode mode)
{
    return mode == SearchMode::ai ? QStringLiteral("AI") : QStringLiteral("Boolean");
}

QString symbol(SearchMode mode)
{
    return mode == SearchMode::ai ? QStringLiteral("sparkles") : QStringLiteral("magnifyingglass");
}

QString placeholder(SearchMode mode)
{
    return mode == SearchMode::ai ? QStringLiteral("Ask about your indexed files in natural language")
                                  : QStringLiteral("Search indexed files and emails");
}

}
