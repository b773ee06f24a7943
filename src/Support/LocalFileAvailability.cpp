/*
 * On Linux the answer is constant: isOnlineOnly ignores its path and returns false, so
 * requireDownloaded never throws.
 */
#include "Support/LocalFileAvailability.h"

#include <QString>

namespace LocalFileAvailability {

OnlineOnlyFileError::OnlineOnlyFileError()
    : MaroviError(QStringLiteral("File is online-only. Make it available offline in File Manager, then reindex."))
{
}

bool isOnlineOnly(const QString &)
{
    return false;
}

void requireDownloaded(const QString &path)
{
    if (isOnlineOnly(path))
        throw OnlineOnlyFileError();
}

} // namespace LocalFileAvailability
