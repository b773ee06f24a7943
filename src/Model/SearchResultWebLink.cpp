/*
 * Yields a link only for an email result whose path parses under strict QUrl rules with an http or
 * https scheme.
 */
#include "Model/SearchResultWebLink.h"

std::optional<QUrl> emailWebLinkURL(const SearchResult &result)
{
    if (result.sourceType != SearchSourceType::email)
        return std::nullopt;
    const QUrl url(result.path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Compared lowered, so "HTTPS" passes too.
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}
