/*
 * Builds the identity text that tells messages and files apart.
 */
#include "Model/SearchResult.h"

QString SearchResult::stableIdentity() const
{
    if (sourceType == SearchSourceType::email)
        return QStringLiteral("m:") + QString::number(id);
    return QStringLiteral("f:") + path;
}
