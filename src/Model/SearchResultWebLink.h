#pragma once

#include "Model/SearchResult.h"

#include <QUrl>

#include <optional>

// The web address of a message, which opens it in the mail service: the result's path when
// it is an http or https address. Nothing for a file, nor for any other kind of address, so
// a stored path can never make the desktop run something it names.
std::optional<QUrl> emailWebLinkURL(const SearchResult &result);
