#pragma once

#include "PreviewNavigationAction.h"

#include <QString>
#include <QStringList>

// The one script a web preview runs in its page (page JavaScript stays off; the engine runs
// this one in its own world). It marks every occurrence of the find query and of each
// highlight term, at word starts as the other viewers find them, keeps its state on the page
// between calls, moves and scrolls to the current match, and returns {total, current}, current
// counted from 1 and 0 for none.
namespace PreviewFindScript {

// The text of one call of the script, ready to evaluate.
QString script(const QString &query, PreviewNavigationAction action, const QStringList &highlightTerms);

}
