#pragma once

#include "Model/DuplicateGroupKey.h"
#include "Model/SearchResult.h"

#include <QUrl>

#include <functional>
#include <optional>

class FileActions;
class QMenu;
class QWidget;
class SearchViewModel;

// The menu of a result row, built when it opens from the row and the search model as they
// are then: for a file, its identical locations (when it has copies), open, show in the
// file manager, the copy items and "Copy File Info"; for a message, its web link (when it
// has one) and its subject.
namespace ResultContextMenu {

QMenu *build(const SearchResult &row, const SearchViewModel *search, QWidget *parent, FileActions &fileActions,
             std::function<void(const DuplicateGroupKey &)> showIdenticalLocations,
             std::function<void(const SearchResult &)> copyFileInfo);

// A message's link to its web mail: its path when that is an http or https address.
std::optional<QUrl> emailWebLink(const SearchResult &row);

}
