/*
 * Keeps the cache's domain and code next to the description MaroviError holds.
 */
#include "App/Preview/PreviewCacheError.h"

PreviewCacheError::PreviewCacheError(QString domain, Code code, QString description)
    : MaroviError(std::move(description))
    , m_domain(std::move(domain))
    , m_code(code)
{
}
