#pragma once

#include "Model/SearchMode.h"

#include <QString>

// How the search field names each search mode: its title in the mode menu and label, its
// symbol, and the query field's placeholder while it is the current mode.
namespace SearchModeLabels {

QString title(SearchMode mode);
QString symbol(SearchMode mode);
QString placeholder(SearchMode mode);

}
